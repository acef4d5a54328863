#pragma once
// Dates, times and durations of suite intents, reasoned about on the Europe/Berlin wall clock
// with the fixed EU summer-time rule (no time-zone database), and written back as RFC 3339
// texts with seconds and offset.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"

namespace zarvo_mcp::suite_intent {

// An instant and the offset (seconds east of UTC) its value carries.
struct FixedTime {
  tavo_core::Instant utc;
  std::int32_t offset = 0;
  // The wall clock in that offset, as an instant of the same fields.
  tavo_core::Instant local() const;
  friend bool operator==(const FixedTime&, const FixedTime&) = default;
};

// 7200 from the last Sunday of March 01:00 UTC up to the last Sunday of October 01:00 UTC,
// 3600 otherwise.
std::int32_t berlin_offset(const tavo_core::Instant& utc);

// A Berlin wall-clock time (given as an instant of the same fields): summer time when it can
// be, so an hour that occurs twice is its first; an hour skipped in spring moves one forward.
FixedTime berlin_to_fixed(const tavo_core::Instant& wall);

// One value read: an instant, a date without time, or neither (unreadable).
struct DateTimeRead {
  std::optional<FixedTime> time;
  std::optional<tavo_core::Date> date;
};
DateTimeRead read_date_time(std::string_view text, const tavo_core::Instant& now);

// "%Y-%m-%dT%H:%M:%S%:z" in the value's own offset, seconds always, no fraction.
std::string format_fixed(const FixedTime& time);

// Whether the text is an RFC 3339 date-time with seconds and offset ("Z" or numeric).
bool reads_as_rfc3339(std::string_view text);

// Whether the list holds the name.
bool lists_name(const std::vector<std::string>& names, std::string_view name);

// The date-time parameters of the schema's properties (format exactly "date-time"), by name.
std::vector<std::string> date_time_params(const nlohmann::json& properties);

// What the completion works on and what it adds.
struct TimeCompletion {
  nlohmann::json& params;                   // changed in place
  std::vector<std::string>& assumed;        // names added here
  std::map<std::string, FixedTime> resolved;  // filled here, for the facts
};

// Reads every date-time parameter, completes start and end from each other and the duration,
// turns dates left without a time into 09:00 and writes the values back. False drops the
// candidate: an unreadable value, an end date before the start date, or an end that does not
// come after its start.
bool complete_times(TimeCompletion& work, const nlohmann::json& properties, const std::vector<std::string>& required,
                    std::optional<std::int64_t> duration_minutes, const tavo_core::Instant& now);

}  // namespace zarvo_mcp::suite_intent
