#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

// What the timing benchmarks share: the clock, the median of runs, and their command line
// (book sizes as bare numbers, --runs N and --short).
namespace bench {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Options {
  std::vector<std::size_t> sizes;  // record counts, in the order given
  int runs = 5;
  bool shortRecords = false;  // --short: books of short records (bench::Shape::Short)
};

// Other arguments (those scripts/bench.sh gives every benchmark) are not ours and are
// passed over; with no size given, `defaultSizes` stand.
inline Options parseOptions(int argc, char** argv, std::vector<std::size_t> defaultSizes) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      o.runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--short") {
      o.shortRecords = true;
    } else if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos) {
      o.sizes.push_back(std::stoul(a));
    }
  }
  if (o.sizes.empty()) o.sizes = std::move(defaultSizes);
  return o;
}

// A million records take long enough that three runs give a steady median.
inline int runsFor(std::size_t records, int runs) {
  return records >= 1000000 ? std::min(runs, 3) : runs;
}

// The median of `runs` timed calls of `f`, in seconds.
template <class F>
double medianSeconds(int runs, F&& f) {
  std::vector<double> t;
  for (int r = 0; r < runs; ++r) {
    const Clock::time_point start = Clock::now();
    f();
    t.push_back(since(start));
  }
  return median(std::move(t));
}

// One row of a table of timed steps: the step's median beside what bounds it.
struct Row {
  const char* step;
  double seconds;
  double baseline;
  const char* against;
};

// The table of one book size under `heading`, times in milliseconds.
inline void printRows(const std::string& heading, const std::vector<Row>& rows) {
  std::printf("\n%s\n", heading.c_str());
  std::printf("  %-38s %10s %12s %8s  %s\n", "step", "median ms", "baseline ms", "ratio",
              "baseline");
  for (const Row& r : rows)
    std::printf("  %-38s %10.2f %12.2f %8.2f  %s\n", r.step, r.seconds * 1e3, r.baseline * 1e3,
                r.seconds / r.baseline, r.against);
  std::fflush(stdout);
}

// The main of a benchmark over book sizes: `run(records, runs, shortRecords)` for each size
// asked for (or each of `defaultSizes`), a failure printed and the exit status 1.
template <class Run>
int runSizes(int argc, char** argv, std::vector<std::size_t> defaultSizes, Run&& run) {
  const Options options = parseOptions(argc, argv, std::move(defaultSizes));
  try {
    for (std::size_t n : options.sizes) run(n, runsFor(n, options.runs), options.shortRecords);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace bench
