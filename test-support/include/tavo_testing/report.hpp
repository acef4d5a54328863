#pragma once
// What the report tests and benchmarks share: a seeded generator that gives the same sequence
// on every machine (unlike the standard distributions), and the budget rows of the report made
// from the budget status alone (the application's budget-row operation adds its texts).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tavo_core/calc/budget.hpp"
#include "tavo_core/calc/report.hpp"
#include "tavo_core/records.hpp"

namespace tavo_testing {

// splitmix64.
class SeededGenerator {
 public:
  explicit SeededGenerator(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // In [low, high].
  int between(int low, int high) { return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1)); }
  int below(int n) { return between(0, n - 1); }
  bool chance(int percent) { return between(1, 100) <= percent; }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[static_cast<std::size_t>(below(static_cast<int>(N)))];
  }

 private:
  std::uint64_t state_;
};

// A budget row of each project with a budget: consumed, limit and the daily average.
inline tavo_core::calc::report::BudgetRowMaker status_budget_rows() {
  namespace calc = tavo_core::calc;
  return [](const tavo_core::Project& p, std::span<const tavo_core::TimeEntry> entries, tavo_core::Instant now,
            const calc::calendar::Calendar& cal,
            const calc::earnings::EarningsContext& ctx) -> std::optional<calc::report::BudgetRow> {
    const auto status = calc::budget::project_budget_status(p, entries, now, cal, ctx);
    if (!status) return std::nullopt;
    calc::report::BudgetRow row;
    row.project_id = p.id;
    row.consumed = status->consumed;
    row.limit = status->limit;
    row.daily_average =
        calc::budget::budget_daily_average(entries, p, *tavo_core::budget_type_of(p.budget_type), now, ctx);
    return row;
  };
}

}  // namespace tavo_testing
