// phonebook-exchange on a generated book of 100,000 records (Russian, Windows-1251), each
// command beside the floor of reading and writing the same bytes, measured in the same run:
//
//   export   the book to vCard 3.0, vCard 4.0 and CSV, as the command runs it (open the
//            book through the store, read the records, write the file safely)
//   import   each of those files into a new book (read and parse the file, append the
//            records, save the book through the store)
//   floor    the command's input file read whole and its output's bytes written again with
//            the same safe writer (temporary file, fsync, rename, folder fsync); command and
//            floor take turns, the floor first on every other run
//   store    the store's own open and save of the book the command reads or writes (libxml2's
//            parse into the DOM and the program's serialiser): what any use of the store
//            costs, shown beside the floor to tell the exchange's own share
//   parts    the vCard 3.0 import taken apart: the file parsed into contacts (in memory),
//            the contacts appended to a new book's DOM, the book saved
//
// Target: every command within 3 x its floor.
//
// Usage: bench_exchange [RECORDS] [--runs N]   (default 100000 records, 5 runs)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/book_gen.h"
#include "exchange/book_contacts.h"
#include "exchange/command.h"
#include "exchange/vcard.h"
#include "store/phone_book.h"
#include "store/safe_file.h"
#include "store/xml.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;
using bench::readAll;
using bench::since;

struct Step {
  std::string name;
  std::vector<std::string> args;  // the command's arguments
  std::string in, out;            // what it reads and what it writes
};

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::parseOptions(argc, argv, {100000});
  const std::size_t records = options.sizes.back();
  const int runs = options.runs;
  const test_support::TempFolder folder("bench_exchange");
  const fs::path dir = folder.path();
  const std::string book = (dir / "book.xml").string();
  bench::writeBook(book, records);
  const auto file = [&](const char* name) { return (dir / name).string(); };

  const std::vector<Step> steps = {
      {"export vCard 3.0", {"export", book, file("out3.vcf")}, book, file("out3.vcf")},
      {"export vCard 4.0",
       {"export", book, file("out4.vcf"), "--vcard", "4"},
       book,
       file("out4.vcf")},
      {"export CSV", {"export", book, file("out.csv")}, book, file("out.csv")},
      {"import vCard 3.0",
       {"import", file("out3.vcf"), file("in3.xml")},
       file("out3.vcf"),
       file("in3.xml")},
      {"import vCard 4.0",
       {"import", file("out4.vcf"), file("in4.xml")},
       file("out4.vcf"),
       file("in4.xml")},
      {"import CSV",
       {"import", file("out.csv"), file("incsv.xml")},
       file("out.csv"),
       file("incsv.xml")},
  };

  std::printf("%zu records, book %.1f MB, median of %d runs\n", records,
              static_cast<double>(fs::file_size(book)) / 1e6, runs);
  std::printf("%-18s %10s %10s %9s %8s %9s %8s\n", "step", "MB in+out", "command s", "floor s",
              "ratio", "store s", "ratio");
  bool withinTarget = true;
  for (const Step& s : steps) {
    std::vector<double> command, floor;
    // The command and its floor take turns, the floor first on every other run, so that
    // neither always meets the pages the other has just freed.
    const std::string again = (dir / "floor.out").string();
    std::string written;
    for (int r = 0; r < runs; ++r) {
      const auto timeFloor = [&] {
        const Clock::time_point t = Clock::now();
        const std::string bytes = readAll(s.in);
        store::replaceFileContent(again, written);
        floor.push_back(since(t));
        return !bytes.empty();
      };
      if (r % 2 == 1 && !timeFloor()) return 1;
      if (s.args[0] == "import") fs::remove(s.out);
      std::ostringstream out, err;
      const Clock::time_point t = Clock::now();
      const int code = exchange::run(s.args, out, err);
      command.push_back(since(t));
      if (code != 0) {
        std::fprintf(stderr, "%s failed: %s", s.name.c_str(), err.str().c_str());
        return 1;
      }
      if (r == 0) written = readAll(s.out);
      if (r % 2 == 0 && !timeFloor()) return 1;
    }
    // The book of the step: the one read by an export, the one written by an import.
    const std::string stepBook = s.args[0] == "export" ? s.in : s.out;
    std::vector<double> storeTimes;
    for (int r = 0; r < runs; ++r) {
      const Clock::time_point t = Clock::now();
      store::Document doc;
      doc.loadFile(stepBook);
      doc.save((dir / "store.xml").string());
      storeTimes.push_back(since(t));
    }
    const double c = median(command), f = median(floor), st = median(storeTimes);
    const double mb = static_cast<double>(fs::file_size(s.in) + written.size()) / 1e6;
    std::printf("%-18s %10.1f %10.3f %9.3f %7.2fx %9.3f %7.2fx\n", s.name.c_str(), mb, c, f, c / f,
                st, c / st);
    withinTarget = withinTarget && c <= 3 * f;
  }
  std::printf("command and floor take turns, the floor first on every other run\n");
  std::printf("target (every command within 3 x its floor): %s\n", withinTarget ? "met" : "MISSED");

  std::vector<double> parse, append, save;
  const std::string cards = readAll(file("out3.vcf"));
  for (int r = 0; r < runs; ++r) {
    Clock::time_point t = Clock::now();
    const exchange::ReadReport report = exchange::vcard::read(cards, "out3.vcf");
    parse.push_back(since(t));
    store::Document doc;
    doc.loadText(store::kEmptyBook);
    t = Clock::now();
    exchange::appendContacts(doc, report.contacts);
    append.push_back(since(t));
    t = Clock::now();
    doc.save(file("parts.xml"));
    save.push_back(since(t));
  }
  std::printf("import vCard 3.0 in parts: parse %.3f s, append to the DOM %.3f s, save %.3f s\n",
              median(parse), median(append), median(save));
  return 0;
}
