#pragma once

// Memory that runs out on purpose, for the executables that link failing_allocator.cpp:
// it replaces operator new for the whole process, takes libxml2's allocator (xmlMemSetup)
// before main and, while failTableMemory() holds, the memory of the record table's arrays
// (store::tableMemory). Every allocation made through any of them is counted; one of them,
// the Nth from the moment counting starts, can be made to fail. Once it has failed the rest
// succeed, as after a moment of pressure.
namespace test_support::failing {

// Counts the allocations from now on, from 0, and makes allocation `failing` among them
// fail (-1: none does).
void startCounting(long failing);
// The allocations counted since startCounting (made while nothing was paused).
long allocationsMade();
// Whether the allocation that was to fail has not been made yet.
bool failurePending();
// No allocation fails from now on; the count goes on.
void stopFailing();
// Whether libxml2 took the failing allocator.
bool libxmlAllocatorTaken();
// The record table's arrays get their memory from the failing allocator, and again from
// the system's.
void failTableMemory();
void restoreTableMemory();

// While one lives, allocations neither fail nor count: the checks a test makes between the
// steps it counts.
class NothingFails {
 public:
  NothingFails();
  ~NothingFails();
  NothingFails(const NothingFails&) = delete;
  NothingFails& operator=(const NothingFails&) = delete;

 private:
  bool m_wasPaused;
};

}  // namespace test_support::failing
