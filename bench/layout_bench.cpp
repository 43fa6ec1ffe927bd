// The scan of a book's layout (where its records lie) beside a bare libxml2 parse of the
// same bytes from a file (streamed, as the store reads books; libxml2's own parse from
// memory slows down on books of hundreds of megabytes) with the options the store parses
// books with, on generated books (Russian, Windows-1251, one element a line) of 10,000 and
// 100,000 records. The scan runs at every start-up over the whole file of a book in the
// program's own encodings (the books whose saves splice), so its target is well under a
// tenth of the parse. A book of 1,000,000 records (about 620 MB, the largest books the
// program is built for) is asked for by name, bench_layout 1000000 --runs 1.
//
// Usage: bench_layout [RECORDS ...] [--runs N]   (default 10000 100000, 5 runs)
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/book_gen.h"
#include "store/book_spans.h"
#include "tests/support/temp_folder.h"

namespace {

using bench::Clock;
using bench::median;
using bench::since;

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT |
                              XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void measure(const char* form, const std::string& bytes, int runs) {
  const test_support::TempFolder dir("bench_layout");
  const std::string path = dir.file("book.xml");
  test_support::writeFile(path, bytes);
  std::vector<double> scan, parse;
  std::size_t records = 0;
  for (int r = 0; r < runs; ++r) {
    Clock::time_point t = Clock::now();
    const std::optional<store::BookSpans> layout = store::scanBookSpans(bytes);
    scan.push_back(since(t));
    if (!layout) {
      std::printf("  %s: the scan found no layout\n", form);
      return;
    }
    records = layout->records.size();

    t = Clock::now();
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "book.xml", nullptr,
                                  kParseOptions);
    parse.push_back(since(t));
    if (doc == nullptr) {
      std::printf("  %s: libxml2 did not parse the book\n", form);
      return;
    }
    xmlFreeDoc(doc);
  }
  const double mb = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  const double s = median(scan), p = median(parse);
  std::printf(
      "  %-9s %8.1f MB %8zu records  scan %8.1f ms (%6.0f MB/s)  parse %8.1f ms  "
      "scan/parse %.3f\n",
      form, mb, records, s * 1e3, mb / s, p * 1e3, s / p);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options o = bench::parseOptions(argc, argv, {10000, 100000});
  xmlInitParser();
  for (const std::size_t records : o.sizes) {
    const int runs = bench::runsFor(records, o.runs);
    std::printf("%zu records\n", records);
    measure("cp1251", bench::makeBookText(records), runs);
  }
  xmlCleanupParser();
  return 0;
}
