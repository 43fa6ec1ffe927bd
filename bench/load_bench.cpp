// Loading a book at 10,000, 100,000 and 1,000,000 records (generated, Russian, Windows-1251),
// each way beside a bare libxml2 parse of the same file into its tree (the same options as
// bench_book_io's baseline), measured in the same run:
//
//   streamed  store::streamBookFile: the parse with each record read into the record table
//             and freed as it closes, and the file's bytes kept
//   tree      test_support::readBookThroughTree: the same parse into the whole tree, then walked
//             into a record table (what loading the records cost before the streamed load)
//
// Targets: the streamed load within 0.5 x the bare parse, and its memory (the peak resident
// growth during the load, and what stays resident after it: the bytes and the table) within
// 1.7 x the file's size. Each load starts from a trimmed heap. (For the tree way "held" is
// the freed tree's pages that the allocator keeps; for the bare parse it is the tree.)
//
// Usage: bench_load [RECORDS ...] [--runs N] [--short]   (default 10000 100000 1000000, 5 runs; a
// million records need about 6 GB for the tree ways)
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/book_gen.h"
#include "store/streamed_book.h"
#include "tests/support/book_through_tree.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;
using bench::since;

constexpr double kMB = 1024.0 * 1024.0;

double statusMB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string k = key;
  while (std::getline(in, line)) {
    if (line.rfind(k, 0) == 0) return std::strtod(line.c_str() + k.size(), nullptr) / 1024.0;
  }
  return 0;
}
double residentMB() { return statusMB("VmRSS:"); }
double peakMB() { return statusMB("VmHWM:"); }
// The resident peak starts again from what is resident now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Measure {
  std::vector<double> seconds;
  double peakGrowth = 0;  // MB the resident size rose above its start at most
  double held = 0;        // MB the resident size stayed above its start once the load returned
};

template <class Load>
void measure(Measure& m, Load&& load) {
  malloc_trim(0);
  resetPeak();
  const double rss = residentMB();
  const auto t = Clock::now();
  load([&] {
    m.seconds.push_back(since(t));
    m.held = residentMB() - rss;
    m.peakGrowth = peakMB() - rss;
  });
}

void run(std::size_t records, int runs, bool shortRecords) {
  const test_support::TempFolder tmp("load_bench");
  const std::string path = (tmp.path() / "book.xml").string();
  bench::writeBook(path, records, 1, shortRecords ? bench::Shape::Short : bench::Shape::Long);
  const double fileMB = static_cast<double>(fs::file_size(path)) / kMB;

  Measure bare, tree, streamed;
  std::size_t tableBytes = 0;
  for (int i = 0; i < runs; ++i) {
    measure(bare, [&](auto done) {
      xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
      done();
      if (doc == nullptr) throw std::runtime_error("the book does not parse");
      xmlFreeDoc(doc);
    });
    measure(tree, [&](auto done) {
      store::ParseError report;
      store::StreamedBook book;
      const bool ok = test_support::readBookThroughTree(path, report, book);
      done();
      if (!ok || book.records.size() != records) throw std::runtime_error("the book did not load");
    });
    measure(streamed, [&](auto done) {
      store::ParseError report;
      store::StreamedBook book;
      const bool ok = store::streamBookFile(path, report, book);
      done();
      if (!ok || book.records.size() != records) throw std::runtime_error("the book did not load");
      tableBytes = book.records.bytes();
    });
  }

  const double b = median(bare.seconds);
  std::printf("\n%zu %s records, file %.1f MB\n", records, shortRecords ? "short" : "long", fileMB);
  std::printf("  %-40s %10s %7s %12s %12s\n", "load", "median ms", "x bare", "peak x file",
              "held x file");
  const auto row = [&](const char* name, const Measure& m) {
    std::printf("  %-40s %10.1f %7.2f %12.2f %12.2f\n", name, median(m.seconds) * 1e3,
                median(m.seconds) / b, m.peakGrowth / fileMB, m.held / fileMB);
  };
  row("bare libxml2 parse (xmlReadFile)", bare);
  row("tree: readBookFile + walk into a table", tree);
  row("streamed: streamBookFile", streamed);
  std::printf("  streamed holds the bytes (1.00 x file) and a table of %.2f x file\n",
              static_cast<double>(tableBytes) / kMB / fileMB);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::runSizes(argc, argv, {10000, 100000, 1000000}, run);
}
