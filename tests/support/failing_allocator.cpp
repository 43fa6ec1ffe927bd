/*
 * Makes chosen allocations fail by routing operator new, libxml2's hooks and the table-memory
 * hooks through one decision, failsNow(). A refused request gets a null pointer or std::bad_alloc;
 * the others go on to malloc or the saved system functions. The entry points share one countdown
 * and one count, so a failure index spans them in the order they are called.
 */
#include "tests/support/failing_allocator.h"

#include <libxml/xmlmemory.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "store/table_memory.h"

namespace test_support::failing {
namespace {

// -1: nothing fails; else the number of allocations left to succeed before one fails.
long g_left = -1;
long g_made = 0;        // allocations made while counting
bool g_paused = false;  // the test's own checks allocate: uncounted, they never fail

// With startCounting(2), g_left goes 2, 1, 0 over two successes; the third call fails and resets
// it to -1. The failed call is counted too, so g_made is then 3.
bool failsNow() {
  if (g_paused) return false;
  ++g_made;
  if (g_left < 0) return false;
  if (g_left == 0) {
    g_left = -1;
    return true;
  }
  --g_left;
  return false;
}

void* failingMalloc(std::size_t n) { return failsNow() ? nullptr : std::malloc(n); }
// A refusal leaves the block at p untouched and still owned by the caller, as realloc itself does.
void* failingRealloc(void* p, std::size_t n) { return failsNow() ? nullptr : std::realloc(p, n); }
char* failingStrdup(const char* s) {
  if (failsNow()) return nullptr;
  return ::strdup(s);
}

// libxml2 takes its allocator before it first allocates: before main.
const bool g_libxmlAllocator = [] {
  return xmlMemSetup(std::free, failingMalloc, failingRealloc, failingStrdup) == 0;
}();

// The hooks call through this copy; through store::tableMemory they would call themselves once
// installed.
const store::TableMemory g_systemTableMemory = store::tableMemory;

void* failingTableBlock(std::size_t n) {
  return failsNow() ? nullptr : g_systemTableMemory.allocate(n);
}
void* failingMap(std::size_t n) { return failsNow() ? nullptr : g_systemTableMemory.map(n); }
void* failingRemap(void* p, std::size_t from, std::size_t to) {
  return failsNow() ? nullptr : g_systemTableMemory.remap(p, from, to);
}

}  // namespace

void startCounting(long failing) {
  g_made = 0;
  g_left = failing;
}
long allocationsMade() { return g_made; }
bool failurePending() { return g_left >= 0; }
void stopFailing() { g_left = -1; }
bool libxmlAllocatorTaken() { return g_libxmlAllocator; }
void failTableMemory() { store::tableMemory = {failingTableBlock, failingMap, failingRemap}; }
void restoreTableMemory() { store::tableMemory = g_systemTableMemory; }

// Keeping the earlier state lets guards nest: an inner one ending leaves the outer pause in force.
NothingFails::NothingFails() : m_wasPaused(g_paused) { g_paused = true; }
NothingFails::~NothingFails() { g_paused = m_wasPaused; }

}  // namespace test_support::failing

void* operator new(std::size_t n) {
  // malloc(0) may return null, which would pass for a failure, so one byte is requested.
  void* p = test_support::failing::failsNow() ? nullptr : std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return test_support::failing::failsNow() ? nullptr : std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
  return ::operator new(n, t);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
