#pragma once
// The store's time stamp text and the small arithmetic on instants that the rest of the
// system shares. Pure: no clock is read here; callers pass "now". Where a result would leave
// the representable range the input comes back unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/instant.hpp"

namespace tavo_core {

struct Span {
  Instant start;
  Instant end;
  friend bool operator==(const Span&, const Span&) = default;
};

// "YYYY-MM-DD HH:MM:SS.mmm" in UTC, always three fraction digits (milliseconds, not rounded).
std::string format_db_timestamp(const Instant& instant);

// "YYYY-MM-DD<between>HH:MM:SS.mmm<suffix>", written digit by digit, for a day in the years 0
// to 9999 (every entry write and every published node makes several); nothing for other years,
// whose form the caller chooses.
std::optional<std::string> civil_millis_text(const Date& day, unsigned hour, unsigned minute, unsigned second,
                                             unsigned millis, char between, std::string_view suffix = {});

// "YYYY-MM-DD"; years outside 0 to 9999 carry their sign ("+12345-01-01", "-0001-01-01").
std::string format_iso_date(const Date& date);

// RFC 3339 in UTC ending in "Z", with a fraction of 3, 6 or 9 digits (the fewest that show
// every non-zero digit) only when the instant is not on a whole second.
std::string format_rfc3339_utc(const Instant& instant);

// Whether the instant's UTC year has four digits (0 to 9999): the years whose RFC 3339 text
// reads back. Readers of such texts refuse the other instants, so what they accept can be
// written again and read back (a time late on 9999-12-31 with a negative offset lies in 10000).
bool has_four_digit_year(const Instant& instant);

// Reads the store text, with or without fraction, with a blank or "T" before the time, or an
// RFC 3339 date-time with offset. Surrounding white space is ignored; nothing when no form fits.
std::optional<Instant> parse_db_timestamp(std::string_view text);

// Only the form the store writes, exactly "YYYY-MM-DD HH:MM:SS.mmm" (years 0 to 9999) with
// nothing around it; nothing for any other text. Where it gives an instant, parse_db_timestamp
// gives the same, and it is what that reader tries first. Such texts order as their instants.
std::optional<Instant> parse_store_timestamp(std::string_view text);

// The instant with its sub-millisecond part dropped (the store's precision).
Instant truncate_to_millis(const Instant& instant);

// Signed seconds from `first` to `second` (positive when `second` is later).
double seconds_between(const Instant& first, const Instant& second);
double span_seconds(const Span& span);

// Adds seconds at microsecond precision (rounded half away from zero, at most 2^62 us);
// a non-finite amount or a result outside the range returns the instant unchanged.
Instant add_seconds_f64(const Instant& instant, double seconds);

// Moves by calendar months, clamping the day to the new month's length.
Date add_months_clamped(const Date& date, std::int32_t months);

// Days of the month; 30 for a month outside 1 to 12 or at the edge of the range.
unsigned days_in_month(std::int32_t year, unsigned month);

// `value` kept within [lower, upper]; upper wins when lower is later than upper.
Instant clamp_instant(const Instant& lower, const Instant& value, const Instant& upper);

// `value` kept within [now - window, now].
Instant clamp_to_recent_window(const Instant& now, double window_seconds, const Instant& value);

// A running entry is stale when its last sign of life (heartbeat, else start) is more than
// `limit_seconds` before now. An entry without a start is never stale.
bool is_heartbeat_stale(const std::optional<Instant>& last_heartbeat, const std::optional<Instant>& start,
                        const Instant& now, double limit_seconds);

// Due without a previous backup, or once `interval_days` (at least 1) have passed.
bool backup_is_due(const std::optional<Instant>& last_backup, const Instant& now, std::int32_t interval_days);

// Whole minutes untracked since `since`; nothing when absent, suppressed or under a minute.
std::optional<std::int64_t> untracked_minutes(const std::optional<Instant>& since, bool suppressed,
                                              const Instant& now);

}  // namespace tavo_core
