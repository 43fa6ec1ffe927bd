// Start-up to the drawn window as whole processes, on generated books of long and of short
// records (300, 10,000 and 100,000 records; more on the command line), each beside its
// references, measured in turns in the same run:
//
//   window       window_start over a folder whose config.ini names the book: the program's
//                start, the book loaded, the lists filled, the window built, shown and
//                painted once
//   empty        empty_window: an empty Qt 6 window of the same size and kind, painted once
//   xmllint      xmllint --noout of the same book (libxml2 parsing it into its tree), when
//                xmllint is on PATH
//
// Each process is timed from fork to reaped; its peak resident size comes from the system's
// account of the reaped child. The memory the book costs is the window's peak beyond its
// peak over a book of no records, beside the file's size.
//
// Targets: the window within 1.3 x the empty window at 300 records; within 0.6 x xmllint at
// 100,000 records and more, on both shapes; the book's memory within 2.5 x the file.
//
// window_start and empty_window are found beside this program. Qt draws offscreen unless a
// display is given; pin the whole run to cores with taskset, the children inherit it.
//
// Usage: bench_start [RECORDS ...] [--runs N] [--short]   (default 300 10000 100000, both
// shapes, 5 runs; 20 for books of at most 1,000 records; --short: short records only)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/book_gen.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;
using bench::since;

struct Run {
  double seconds = 0;
  double peakMB = 0;
};

// Runs `argv` to its end with its output dropped; throws when it fails.
Run runProcess(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr ||
        std::freopen("/dev/null", "w", stderr) == nullptr)
      ::_exit(126);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  Run r;
  r.seconds = since(start);
  r.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
  return r;
}

bool onPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string paths = path;
  for (std::size_t at = 0; at <= paths.size();) {
    const std::size_t colon = std::min(paths.find(':', at), paths.size());
    const fs::path candidate = fs::path(paths.substr(at, colon - at)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    at = colon + 1;
  }
  return false;
}

// A program folder whose config.ini names its book of `records` records.
std::string makeFolder(const fs::path& dir, std::size_t records, bench::Shape shape) {
  const std::string book = (dir / "book.xml").string();
  bench::writeBook(book, records, 1, shape);
  std::ofstream(dir / "config.ini", std::ios::binary) << "[SETTING]\nedFilepath=" << book << "\n";
  return book;
}

void run(const fs::path& here, std::size_t records, int runs, bench::Shape shape) {
  const test_support::TempFolder folder("start_bench");
  const fs::path dir = folder.path();
  const std::string book = makeFolder(dir, records, shape);
  const double fileMB = static_cast<double>(fs::file_size(book)) / (1024.0 * 1024.0);
  const bool lint = onPath("xmllint");
  const test_support::TempFolder none("start_bench");
  makeFolder(none.path(), 0, shape);
  const double bare = runProcess({(here / "window_start").string(), none.path().string()}).peakMB;

  const std::vector<std::string> window = {(here / "window_start").string(), dir.string()};
  const std::vector<std::string> empty = {(here / "empty_window").string()};
  const std::vector<std::string> xmllint = {"xmllint", "--noout", book};
  runProcess(window);  // the book and the libraries into the page cache
  std::vector<double> w, e, x, wPeak, ePeak;
  for (int i = 0; i < runs; ++i) {
    // In turns, each first on some run, so that none always follows the same one.
    for (int k = 0; k < 3; ++k) {
      switch ((i + k) % 3) {
        case 0: {
          const Run r = runProcess(window);
          w.push_back(r.seconds);
          wPeak.push_back(r.peakMB);
          break;
        }
        case 1: {
          const Run r = runProcess(empty);
          e.push_back(r.seconds);
          ePeak.push_back(r.peakMB);
          break;
        }
        default:
          if (lint) x.push_back(runProcess(xmllint).seconds);
          break;
      }
    }
  }
  std::vector<bench::Row> rows = {
      {"window drawn (window_start)", median(w), median(e), "empty Qt window"}};
  if (lint)
    rows.push_back({"window drawn (window_start)", median(w), median(x), "xmllint --noout"});
  rows.push_back({"empty Qt window (empty_window)", median(e), median(e), "empty Qt window"});
  if (lint) rows.push_back({"xmllint --noout", median(x), median(x), "xmllint --noout"});
  bench::printRows(std::to_string(records) + (shape == bench::Shape::Short ? " short" : " long") +
                       " records, start-up as whole processes",
                   rows);
  const double bookMB = median(wPeak) - bare;
  std::printf(
      "  peak resident: window %.0f MB (%.0f MB over a book of no records), empty window %.0f "
      "MB; the book's %.1f MB beside the file's %.1f MB (ratio %.2f)\n",
      median(wPeak), bare, median(ePeak), bookMB, fileMB, bookMB / fileMB);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::parseOptions(argc, argv, {300, 10000, 100000});
  if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Every child gets a session bus of none, as the tests' children do.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  try {
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    for (std::size_t n : options.sizes) {
      const int runs = n <= 1000 ? 4 * options.runs : bench::runsFor(n, options.runs);
      if (!options.shortRecords) run(here, n, runs, bench::Shape::Long);
      run(here, n, runs, bench::Shape::Short);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
