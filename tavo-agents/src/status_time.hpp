#pragma once
// The date-time texts of status files, written and read.

#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/instant.hpp"

namespace tavo_agents::status_time {

enum class Form {
  // Date, "T"/"t"/blank, time with optional fraction, "Z"/"z" or a signed hh:mm offset.
  strict,
  // The strict form, and also: white space around numbers and separators, one-digit fields, a
  // short or signed long year, "UTC", and offsets written +hhmm or with other separators.
  lenient,
};

// Converted to UTC; none when the text does not fit the form, the date does not exist or the
// offset reaches 24 hours.
std::optional<tavo_core::Instant> read(std::string_view text, Form form);

// "YYYY-MM-DDTHH:MM:SSZ", the fraction cut off.
std::string whole_seconds(const tavo_core::Instant& instant);

}  // namespace tavo_agents::status_time
