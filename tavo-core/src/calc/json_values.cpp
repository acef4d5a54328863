#include "calc/json_values.hpp"

#include <cmath>

#include "tavo_core/time.hpp"

namespace tavo_core::calc::json_values {

std::string instant_text(const Instant& t) { return format_rfc3339_utc(t); }

std::string date_text(const Date& d) { return format_iso_date(d); }

nlohmann::ordered_json number(double v) {
  if (!std::isfinite(v)) return nullptr;
  return v;
}

}  // namespace tavo_core::calc::json_values
