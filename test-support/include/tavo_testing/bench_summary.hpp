#pragma once
// One row of the table that `make bench` prints at its end: the work, Tavo's figure, its peer's
// figure, the ratio of the two (Tavo over its peer) and the goal. The rows go to the file that
// TAVO_BENCH_SUMMARY names, one tab-separated line each; without it nothing is written.

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tavo_testing::bench_summary {

// `goal` as it is to be read ("ratio <= 0.20", "under 2 ms"), empty for none.
inline void add_row(std::string_view work, std::string_view tavo, std::string_view peer, double ratio,
                    std::string_view goal) {
  const char* path = std::getenv("TAVO_BENCH_SUMMARY");
  if (!path || !*path) return;
  std::FILE* file = std::fopen(path, "a");
  if (!file) return;
  const std::string line =
      fmt::format("{}\t{}\t{}\t{:.2f}\t{}\n", work, tavo, peer, ratio, goal.empty() ? std::string_view("-") : goal);
  std::fputs(line.c_str(), file);
  std::fclose(file);
}

inline std::string milliseconds(double seconds) { return fmt::format("{:.1f} ms", seconds * 1e3); }
inline std::string microseconds(double seconds) { return fmt::format("{:.0f} µs", seconds * 1e6); }

}  // namespace tavo_testing::bench_summary
