#pragma once
// The JSON forms of single values in the records the front end reads: instants as RFC 3339
// UTC text ending in "Z" (a fraction of 3, 6 or 9 digits only when not zero), calendar
// dates as YYYY-MM-DD, absent values and non-finite numbers as null.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tavo_core/instant.hpp"

namespace tavo_core::calc::json_values {

std::string instant_text(const Instant& t);
std::string date_text(const Date& d);

inline nlohmann::ordered_json instant(const Instant& t) { return instant_text(t); }
inline nlohmann::ordered_json instant(const std::optional<Instant>& t) {
  return t ? nlohmann::ordered_json(instant_text(*t)) : nlohmann::ordered_json(nullptr);
}
inline nlohmann::ordered_json date(const std::optional<Date>& d) {
  return d ? nlohmann::ordered_json(date_text(*d)) : nlohmann::ordered_json(nullptr);
}
nlohmann::ordered_json number(double v);
inline nlohmann::ordered_json number(const std::optional<double>& v) {
  return v ? number(*v) : nlohmann::ordered_json(nullptr);
}
template <class T>
nlohmann::ordered_json optional(const std::optional<T>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace tavo_core::calc::json_values
