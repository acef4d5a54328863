#include "calc/json_values.hpp"

#include <fmt/format.h>

#include <cmath>

namespace tavo_core::calc::json_values {

std::string instant_text(const Instant& t) {
  const Date d = t.date();
  std::string text = fmt::format("{}T{:02}:{:02}:{:02}", date_text(d), t.hour(), t.minute(), t.second());
  const std::uint32_t nanos = t.nanos();
  if (nanos == 0) {
    // whole second: no fraction
  } else if (nanos % 1'000'000 == 0) {
    text += fmt::format(".{:03}", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0) {
    text += fmt::format(".{:06}", nanos / 1'000);
  } else {
    text += fmt::format(".{:09}", nanos);
  }
  text += 'Z';
  return text;
}

std::string date_text(const Date& d) {
  const std::int32_t y = d.year();
  if (y >= 0 && y <= 9999) return fmt::format("{:04}-{:02}-{:02}", y, d.month(), d.day());
  // Years beyond four digits carry a sign, as ISO 8601's expanded form does.
  return fmt::format("{}{:04}-{:02}-{:02}", y < 0 ? '-' : '+', y < 0 ? -y : y, d.month(), d.day());
}

nlohmann::ordered_json number(double v) {
  if (!std::isfinite(v)) return nullptr;
  return v;
}

}  // namespace tavo_core::calc::json_values
