// The phone-book store against libxml2 itself on synthetic books of 10,000 and 100,000
// records. Each store iteration also runs the bare libxml2 operation on the same file, so
// the ratio counters compare runs made side by side:
//   load: PhoneBook::load       vs xmlReadFile
//   save: PhoneBook::save       vs xmlSaveFormatFileEnc(..., "WINDOWS-1251", 1), and vs the
//         same followed by fsync (the store's save syncs the file and its folder)
// heap_MB is what malloc holds for the loaded book (mallinfo2), maxrss_MB the process peak.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/bench_support.h"
#include "bench/book_gen.h"
#include "store/phone_book.h"
#include "tests/support/temp_folder.h"

namespace {

using bench::Clock;
using bench::readAll;
using bench::since;

// The generated books, made once per size in a folder that goes away at exit.
class Books {
 public:
  // Writes the book on the first request for a size and returns the stored path afterwards. The
  // reference stays valid when further sizes are added, because map nodes do not move. Benchmarks
  // call this before their loop, which keeps generation out of the timings.
  const std::string& book(std::size_t records) {
    auto it = m_books.find(records);
    if (it == m_books.end()) {
      const std::string path = file("book" + std::to_string(records) + ".xml");
      bench::writeBook(path, records);
      it = m_books.emplace(records, path).first;
    }
    return it->second;
  }
  std::string file(const std::string& name) const { return m_dir.file(name); }

 private:
  test_support::TempFolder m_dir{"bench_store"};
  std::map<std::size_t, std::string> m_books;
};

Books& books() {
  static Books b;
  return b;
}

// uordblks counts bytes in allocations still in use, so the difference between two readings is
// what the work between them left allocated.
double heapMB() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

double maxRssMB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  // Linux gives ru_maxrss in KiB, so 524288 becomes 512 MB. It is a peak for the whole process and
  // never falls, so earlier benchmarks in the same run count too.
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void syncFile(const std::string& path) {
  // A read-only descriptor is enough: fsync flushes the file's cached data whichever descriptor
  // wrote it.
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void fileSizeCounter(benchmark::State& state, const std::string& path) {
  state.counters["file_MB"] =
      static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}

void BM_StoreLoad(benchmark::State& state) {
  const std::string& path = books().book(static_cast<std::size_t>(state.range(0)));
  double store = 0;
  double bare = 0;
  double heap = 0;
  double bareHeap = 0;
  for (auto _ : state) {
    const double h0 = heapMB();
    auto t = Clock::now();
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
    bare += since(t);
    // Read while the document is still alive; it is freed before the store's turn, so it does not
    // count towards the store's starting level h1.
    bareHeap = heapMB() - h0;
    xmlFreeDoc(doc);

    // A new book for each iteration, so no load has to replace an earlier one. It is destroyed
    // after the time has been reported, which leaves freeing out of the result.
    store::PhoneBook book;
    const double h1 = heapMB();
    t = Clock::now();
    const bool ok = book.load(path);
    // Taken before the heap reading so that mallinfo2 is not timed.
    const double s = since(t);
    heap = heapMB() - h1;
    // A load that failed or came up short would otherwise pass for a fast one.
    if (!ok || book.recordCount() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("the generated book did not load");
      return;
    }
    store += s;
    state.SetIterationTime(s);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["bare_s"] = bare / n;
  // Total over total: 3 s in the store against 2 s bare gives 1.5.
  state.counters["ratio"] = store / bare;
  state.counters["heap_MB"] = heap;
  state.counters["bare_heap_MB"] = bareHeap;
  state.counters["maxrss_MB"] = maxRssMB();
  fileSizeCounter(state, path);
}

void BM_StoreSave(benchmark::State& state) {
  const std::string& path = books().book(static_cast<std::size_t>(state.range(0)));
  store::PhoneBook book;
  if (!book.load(path)) {
    state.SkipWithError("the generated book did not load");
    return;
  }
  // Dropping the blank text nodes lets the formatted save indent afresh; libxml2 does not indent
  // inside an element that has text among its children.
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NOBLANKS);
  const std::string storeOut = books().file("store_out.xml");
  const std::string bareOut = books().file("bare_out.xml");
  double store = 0;
  double bare = 0;
  double bareSync = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    xmlSaveFormatFileEnc(bareOut.c_str(), doc, "WINDOWS-1251", 1);
    bare += since(t);
    syncFile(bareOut);
    // Measured from the same start as the bare save, so it covers both: a 40 ms write and a 10 ms
    // sync add 40 to bare and 50 to bareSync.
    bareSync += since(t);

    t = Clock::now();
    book.save(storeOut);
    const double s = since(t);
    store += s;
    state.SetIterationTime(s);
  }
  xmlFreeDoc(doc);
  // The ratios mean something only if both sides wrote the same file. The check compares the last
  // output of each, outside the timed part.
  if (readAll(storeOut) != readAll(bareOut))
    state.SkipWithError("the store wrote other bytes than libxml2");
  const auto n = static_cast<double>(state.iterations());
  state.counters["bare_s"] = bare / n;
  state.counters["bare_fsync_s"] = bareSync / n;
  state.counters["ratio"] = store / bare;
  state.counters["ratio_fsync"] = store / bareSync;
  fileSizeCounter(state, storeOut);
}

void BM_StoreSerialize(benchmark::State& state) {
  const std::string& path = books().book(static_cast<std::size_t>(state.range(0)));
  store::Document doc;
  doc.loadFile(path);
  for (auto _ : state) {
    const auto t = Clock::now();
    const std::string text = doc.serialize();
    // Keeps the compiler from dropping a result that nothing else uses.
    benchmark::DoNotOptimize(text.data());
    state.SetIterationTime(since(t));
  }
}

void BM_BareParse(benchmark::State& state) {
  const std::string& path = books().book(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const auto t = Clock::now();
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
    // Reported before the document is freed, so this is parsing time alone.
    state.SetIterationTime(since(t));
    xmlFreeDoc(doc);
  }
}

void BM_BareSave(benchmark::State& state) {
  const std::string& path = books().book(static_cast<std::size_t>(state.range(0)));
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NOBLANKS);
  const std::string out = books().file("bare_out.xml");
  for (auto _ : state) {
    const auto t = Clock::now();
    // Writes without a sync, like the bare_s figure of BM_StoreSave.
    xmlSaveFormatFileEnc(out.c_str(), doc, "WINDOWS-1251", 1);
    state.SetIterationTime(since(t));
  }
  xmlFreeDoc(doc);
}

void BM_RecordWalk(benchmark::State& state) {
  // What the record list does: every record's group and nick compared in place.
  const std::string& path = books().book(static_cast<std::size_t>(state.range(0)));
  store::PhoneBook book;
  book.load(path);
  std::size_t hits = 0;
  for (auto _ : state) {
    const auto t = Clock::now();
    for (std::size_t i = 0; i < book.recordCount(); ++i) {
      const store::RecordView user = book.record(i);
      // The two comparisons are independent, so one record can add two hits. The sum is handed to
      // DoNotOptimize after the loop, so the reads cannot be optimised away.
      if (user.text(store::record::Field::Group) == "Друзья") ++hits;
      if (user.text(store::record::Field::Nick) == "Анна 7") ++hits;
    }
    state.SetIterationTime(since(t));
  }
  benchmark::DoNotOptimize(hits);
}

// UseManualTime makes the library report the values given to SetIterationTime. Without it the bare
// libxml2 runs inside the store loops would count as store time.
void sizes(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseManualTime(); }

// A fixed iteration count stops the library from choosing its own, which could repeat a slow load
// of 100,000 records many more times.
BENCHMARK(BM_BareParse)->Apply(sizes)->Arg(10000)->Arg(100000)->Iterations(5);
BENCHMARK(BM_StoreLoad)->Apply(sizes)->Arg(10000)->Arg(100000)->Iterations(5);
BENCHMARK(BM_BareSave)->Apply(sizes)->Arg(10000)->Arg(100000)->Iterations(5);
BENCHMARK(BM_StoreSave)->Apply(sizes)->Arg(10000)->Arg(100000)->Iterations(5);
BENCHMARK(BM_StoreSerialize)->Apply(sizes)->Arg(10000)->Arg(100000)->Iterations(5);
BENCHMARK(BM_RecordWalk)->Apply(sizes)->Arg(10000)->Arg(100000)->Iterations(20);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
