// phonebook-exchange on generated books (Russian, Windows-1251) of 10,000 and 100,000
// records, of long records (every field) and of short ones (a group, a nick, a name and a
// number), each command run as a user runs it, a process of its own, beside a bare libxml2
// parse of the same book into its tree (`xmllint --noout`), measured in the same run:
//
//   export   the book to vCard 3.0, vCard 4.0 and CSV (the book read streamed into the
//            record table, the file written safely); against xmllint of the book read
//   import   each of those files into a new book, and the vCard 3.0 file into a copy of the
//            book itself (the records appended through the store and written in one save
//            that keeps the book's bytes); against xmllint of the book written
//   parts    the vCard 3.0 import into the book taken apart in this process: the file parsed
//            into contacts, the book opened, the contacts appended, the book saved
//
// Targets: every command within 1.0 x xmllint of its book (medians of runs taken in turn),
// and its peak memory (the process's largest resident size, less its peak on an empty book:
// the program and its libraries, about 6 MB, which only the small books feel) within 2.5 x
// the book and the file it reads beside it (for an export the book alone): "net x". "x size"
// is the same with the whole peak.
//
// Usage: bench_exchange [RECORDS ...] [--runs N]   (default 10000 100000, 5 runs)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "bench/book_gen.h"
#include "exchange/book_contacts.h"
#include "exchange/vcard.h"
#include "store/phone_book.h"
#include "tests/support/temp_folder.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;
using bench::since;

constexpr double kMB = 1e6;

struct Run {
  double seconds = 0;
  double peakMB = 0;  // the command's largest resident size
};

// The command in argv, run by this program started afresh (`--child`): a process started
// from this one would count this one's largest resident size as its own, while a child of
// a small fresh process counts only what it was at the fork. Prints the seconds from the
// fork to the end and the command's peak in kilobytes; the exit status is the command's.
int runChild(char** argv) {
  const Clock::time_point t = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return 125;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(argv[0], argv);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return 125;
  std::printf("%.6f %ld\n", since(t), usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}

// Runs `args` (found on PATH when it names no folder) through runChild.
Run runProcess(const std::vector<std::string>& args) {
  const test_support::TempFolder folder("bench_exchange_run");
  const std::string report = folder.file("report");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all = {"/proc/self/exe", "--child"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(args[0] + " " + (args.size() > 1 ? args[1] : "") + " failed");
  Run r;
  long kb = 0;
  if (std::sscanf(bench::readAll(report).c_str(), "%lf %ld", &r.seconds, &kb) != 2)
    throw std::runtime_error("no report from " + args[0]);
  r.peakMB = static_cast<double>(kb) * 1024 / kMB;
  return r;
}

// The median time and the largest peak of `runs` runs of the command and of xmllint's parse
// of `book`, taken in turn so that both meet the same load of the machine; `before` runs
// ahead of each run of the command, xmllint after it.
template <class Before>
std::pair<Run, Run> measure(int runs, const std::vector<std::string>& args, const std::string& book,
                            Before&& before) {
  std::vector<double> times, lintTimes;
  Run command, lint;
  for (int i = 0; i < runs; ++i) {
    before();
    const Run r = runProcess(args);
    times.push_back(r.seconds);
    command.peakMB = std::max(command.peakMB, r.peakMB);
    const Run l = runProcess({"xmllint", "--noout", book});
    lintTimes.push_back(l.seconds);
    lint.peakMB = std::max(lint.peakMB, l.peakMB);
  }
  command.seconds = median(times);
  lint.seconds = median(lintTimes);
  return {command, lint};
}

double sizeMB(const std::string& path) { return static_cast<double>(fs::file_size(path)) / kMB; }

struct Step {
  const char* name;
  std::vector<std::string> args;  // the command's, after the program
  std::string book;               // the book it reads (export) or writes (import)
  std::string beside;             // the file an import reads; "" for an export
  std::string copyFrom;           // an import into a book: the book it starts from each run
};

bool g_withinTarget = true;

void runOne(std::size_t records, bench::Shape kind, int runs) {
  const test_support::TempFolder folder("bench_exchange");
  const auto file = [&](const char* name) { return folder.file(name); };
  const std::string book = file("book.xml");
  bench::writeBook(book, records, 1, kind);
  const auto noop = [] {};

  const std::vector<Step> steps = {
      {"export vCard 3.0", {"export", book, file("out3.vcf")}, book, "", ""},
      {"export vCard 4.0", {"export", book, file("out4.vcf"), "--vcard", "4"}, book, "", ""},
      {"export CSV", {"export", book, file("out.csv")}, book, "", ""},
      {"import vCard 3.0, new book",
       {"import", file("out3.vcf"), file("in3.xml")},
       file("in3.xml"),
       file("out3.vcf"),
       ""},
      {"import vCard 4.0, new book",
       {"import", file("out4.vcf"), file("in4.xml")},
       file("in4.xml"),
       file("out4.vcf"),
       ""},
      {"import CSV, new book",
       {"import", file("out.csv"), file("incsv.xml")},
       file("incsv.xml"),
       file("out.csv"),
       ""},
      {"import vCard 3.0 into the book",
       {"import", file("out3.vcf"), file("both.xml")},
       file("both.xml"),
       file("out3.vcf"),
       book},
  };

  std::printf("\n%zu %s records, book %.1f MB, median of %d runs\n", records,
              kind == bench::Shape::Long ? "long" : "short", sizeMB(book), runs);
  // What the program takes whatever the book: its peak on an empty one.
  const std::string empty = file("empty.xml");
  test_support::writeFile(empty, "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent/>\n");
  const double baseMB =
      measure(runs, {PHONEBOOK_EXCHANGE, "export", empty, file("empty.vcf")}, empty, noop)
          .first.peakMB;
  std::printf("  %-32s %8s %8s %9s %7s %9s %7s %7s\n", "step", "book MB", "file MB", "command s",
              "x lint", "peak MB", "x size", "net x");
  for (const Step& s : steps) {
    const bool import = s.args[0] == "import";
    std::vector<std::string> args = {PHONEBOOK_EXCHANGE};
    args.insert(args.end(), s.args.begin(), s.args.end());
    const auto [command, lint] = measure(runs, args, s.book, [&] {
      if (!import) return;
      if (s.copyFrom.empty())
        fs::remove(s.book);
      else
        fs::copy_file(s.copyFrom, s.book, fs::copy_options::overwrite_existing);
    });
    const double bookMB = sizeMB(s.book);
    const double besideMB = s.beside.empty() ? 0 : sizeMB(s.beside);
    const double timeRatio = command.seconds / lint.seconds;
    const double memoryRatio = command.peakMB / (bookMB + besideMB);
    const double netRatio = (command.peakMB - baseMB) / (bookMB + besideMB);
    std::printf(
        "  %-32s %8.1f %8.1f %9.3f %6.2fx %9.1f %6.2fx %6.2fx   (xmllint %.3f s, %.1f MB)\n",
        s.name, bookMB, besideMB, command.seconds, timeRatio, command.peakMB, memoryRatio, netRatio,
        lint.seconds, lint.peakMB);
    g_withinTarget = g_withinTarget && timeRatio <= 1.0 && netRatio <= 2.5;
  }

  // The import into the book in parts, in this process.
  std::vector<double> parse, open, append, save;
  const std::string cards = bench::readAll(file("out3.vcf"));
  for (int r = 0; r < runs; ++r) {
    fs::copy_file(book, file("parts.xml"), fs::copy_options::overwrite_existing);
    Clock::time_point t = Clock::now();
    exchange::ReadReport report = exchange::vcard::read(cards, "out3.vcf");
    parse.push_back(since(t));
    t = Clock::now();
    store::PhoneBook phoneBook;
    if (!phoneBook.load(file("parts.xml"))) throw std::runtime_error("the book does not load");
    open.push_back(since(t));
    t = Clock::now();
    exchange::appendContacts(phoneBook, std::move(report.contacts));
    append.push_back(since(t));
    t = Clock::now();
    phoneBook.save(file("parts.xml"));
    save.push_back(since(t));
  }
  std::printf(
      "  import vCard 3.0 into the book in parts: parse %.3f s, open the book %.3f s, append "
      "%.3f s, save %.3f s\n",
      median(parse), median(open), median(append), median(save));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string_view(argv[1]) == "--child") return runChild(argv + 2);
  const int code =
      bench::runSizes(argc, argv, {10000, 100000},
                      [](std::size_t n, int runs, bool /*shortOnly: both shapes run*/) {
                        runOne(n, bench::Shape::Long, runs);
                        runOne(n, bench::Shape::Short, runs);
                      });
  if (code != 0) return code;
  std::printf(
      "\ntarget (every command within 1.0 x xmllint, net peak within 2.5 x its files): %s\n",
      g_withinTarget ? "met" : "MISSED");
  return 0;
}
