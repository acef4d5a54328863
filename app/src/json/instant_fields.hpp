#pragma once
// Readers and written forms of the instants of state.json.

#include "json/json_fields.hpp"
#include "tavo_app/json/instant_text.hpp"

namespace tavo_app::state {

// A string in an accepted instant form; null is refused.
inline json_fields::Decoded<tavo_core::Instant> read_instant(const json_fields::Tree& value) {
  TAVO_ASSIGN_OR_RETURN(auto text, json_fields::read_text(value));
  if (auto instant = parse_state_instant(text)) return *instant;
  return tavo_core::err(json_fields::DecodeError{"input is not an RFC 3339 date-time: " + text});
}

inline json_fields::Decoded<std::optional<tavo_core::Instant>> read_optional_instant(const json_fields::Tree& value) {
  return json_fields::read_nullable(value, read_instant);
}

inline json_fields::Json optional_instant_json(const std::optional<tavo_core::Instant>& instant) {
  return instant ? json_fields::Json(format_state_instant(*instant)) : json_fields::Json(nullptr);
}

}  // namespace tavo_app::state
