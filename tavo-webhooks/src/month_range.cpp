#include "tavo_webhooks/month_range.hpp"

#include <date/tz.h>

#include <chrono>

namespace tavo_webhooks::payload {
namespace {

constexpr int kMidnightCandidates = 13;  // 00:00 to 03:00 in steps of 15 minutes

std::optional<tavo_core::Instant> month_start(const date::time_zone* zone, int year, unsigned month) {
  const date::local_days first{date::year{year} / date::month{month} / 1};
  for (int step = 0; step < kMidnightCandidates; ++step) {
    const date::local_seconds local = first + std::chrono::minutes(15 * step);
    const auto info = zone->get_info(local);
    if (info.result == date::local_info::nonexistent) continue;
    // Twice-occurring: the first offset is the one before the change, the earlier instant.
    const auto utc = local.time_since_epoch() - info.first.offset;
    return tavo_core::Instant::from_unix(utc.count());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<tavo_core::Instant, tavo_core::Instant>> month_range(const date::time_zone* zone,
                                                                             tavo_core::Instant at) {
  if (zone == nullptr) return std::nullopt;
  const date::sys_seconds utc{std::chrono::seconds(at.unix_seconds())};
  const auto local = zone->to_local(utc);
  const date::year_month_day day{date::floor<date::days>(local)};
  const int year = static_cast<int>(day.year());
  const unsigned month = static_cast<unsigned>(day.month());
  const auto start = month_start(zone, year, month);
  const auto end = month == 12 ? month_start(zone, year + 1, 1) : month_start(zone, year, month + 1);
  if (!start || !end) return std::nullopt;
  return std::pair{*start, *end};
}

}  // namespace tavo_webhooks::payload
