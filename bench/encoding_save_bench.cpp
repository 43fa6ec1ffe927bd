// What a window session pays at each save of a book in each kind of encoding: the book is
// loaded once, then each run replaces one record in its middle and saves the book, as an
// applied edit does. A Windows-1251 book (the program's own, saved by splicing) beside the
// same records in UTF-16 and in KOI8-R (written whole at every save).
//   bench_encoding_save [--runs N] [RECORDS ...]   (default 10000 100000; medians of N
//   runs, default 5)
// The books are written in the temporary folder ($TMPDIR, else /tmp): on a disk the flushes
// dominate; TMPDIR=/dev/shm shows the writing alone.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/book_gen.h"
#include "store/phone_book.h"
#include "store/record_fields.h"
#include "tests/support/iconv_text.h"
#include "tests/support/temp_folder.h"
#include "text/windows1251.h"

namespace {

using bench::Clock;
using bench::since;
using store::record::Field;

constexpr std::string_view kDeclared = "encoding=\"WINDOWS-1251\"";

// The generator's Windows-1251 book in `encoding` (as glibc's iconv writes it), declaring it.
std::string bookIn(const std::string& windows1251, const std::string& encoding) {
  if (encoding == "WINDOWS-1251") return windows1251;
  std::string utf8 = text::windows1251::toUtf8(windows1251);
  const std::size_t at = utf8.find(kDeclared);
  if (at == std::string::npos) throw std::runtime_error("the generated book declares no encoding");
  utf8.replace(at, kDeclared.size(), "encoding=\"" + encoding + "\"");
  std::string out = test_support::iconvTo(utf8, encoding.c_str());
  if (out.empty()) throw std::runtime_error("iconv cannot write " + encoding);
  return out;
}

store::record::Content edited(int run) {
  store::record::Content c;
  c[Field::Family] = "Петров";
  c[Field::Name] = "Пётр";
  c[Field::Nick] = "Правка " + std::to_string(run);
  c.phones = {{"+7 (495) 123-45-67", "рабочий"}};
  return c;
}

struct Timing {
  double load = 0;  // seconds, once
  double save = 0;  // seconds, the median of the runs of replace + save
  std::size_t bytes = 0;
};

Timing time(const std::string& path, const std::string& content, int runs) {
  store::PhoneBook book;
  bench::writeFloor(path, content);
  Timing t;
  t.bytes = content.size();
  const Clock::time_point start = Clock::now();
  if (!book.load(path)) throw std::runtime_error("the book does not load: " + path);
  t.load = since(start);
  const std::size_t middle = book.recordCount() / 2;
  int run = 0;
  t.save = bench::medianSeconds(runs, [&] {
    store::RecordChange change = book.replaceRecord(middle, edited(run++));
    book.save(path);
  });
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::parseOptions(argc, argv, {10000, 100000});
  const std::vector<std::string> encodings = {"WINDOWS-1251", "UTF-16", "KOI8-R"};
  try {
    test_support::TempFolder dir("bench_encoding_save");
    std::printf("replaceRecord + save of a loaded book, in %s (median of %d runs)\n",
                dir.path().c_str(), options.runs);
    std::printf("  %-14s %8s %10s %10s %14s\n", "encoding", "records", "MB", "load s", "save ms");
    for (const std::size_t n : options.sizes) {
      const std::string windows1251 = bench::makeBookText(n);
      for (const std::string& encoding : encodings) {
        const Timing t = time(dir.file("book.xml"), bookIn(windows1251, encoding), options.runs);
        std::printf("  %-14s %8zu %10.1f %10.3f %14.2f\n", encoding.c_str(), n,
                    static_cast<double>(t.bytes) / (1024.0 * 1024.0), t.load, t.save * 1e3);
        std::fflush(stdout);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
