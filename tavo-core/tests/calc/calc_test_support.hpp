#pragma once
// Small builders shared by the calculation tests.

#include <fmt/format.h>

#include <ostream>
#include <optional>
#include <string>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_testing/time.hpp"

namespace tavo_core {
// Readable instants in test failures.
inline void PrintTo(const Instant& t, std::ostream* os) {
  *os << fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:09}", t.date().year(), t.date().month(), t.date().day(),
                     t.hour(), t.minute(), t.second(), t.nanos());
}
}  // namespace tavo_core

namespace calc_test {

// 2024-05-06 (a Monday) at the given UTC wall-clock time; hours may pass 24.
inline tavo_core::Instant at(unsigned h, unsigned m = 0, unsigned s = 0, std::uint32_t nanos = 0) {
  const auto base = tavo_core::Instant::from_civil(2024, 5, 6, 0, 0, 0)->unix_seconds();
  return *tavo_core::Instant::from_unix(base + h * 3600 + m * 60 + s, nanos);
}

using tavo_testing::calendar;
using tavo_testing::local;
// The calendar of most calculation tests: Berlin, weeks starting on Monday.
inline const auto kBerlin = calendar("Europe/Berlin", 2);

inline tavo_core::Instant civil(int y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0) {
  return tavo_testing::utc(y, mo, d, h, mi, s);
}

inline tavo_core::TimeEntry entry(std::string id, std::optional<std::string> project,
                                     std::optional<tavo_core::Instant> start,
                                     std::optional<tavo_core::Instant> end) {
  tavo_core::TimeEntry e;
  e.id = std::move(id);
  e.project_id = std::move(project);
  e.start_time = start;
  e.end_time = end;
  return e;
}

}  // namespace calc_test
