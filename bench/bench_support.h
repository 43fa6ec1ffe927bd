#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

// What the timing benchmarks share: the clock, the median of runs, and their command line
// (book sizes as bare numbers and --runs N).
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
};

// Other arguments (those scripts/bench.sh gives every benchmark) are not ours and are
// passed over; with no size given, `defaultSizes` stand.
inline Options parseOptions(int argc, char** argv, std::vector<std::size_t> defaultSizes) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      o.runs = std::max(1, std::atoi(argv[++i]));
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

}  // namespace bench
