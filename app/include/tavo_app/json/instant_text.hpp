#pragma once
// The text of every instant in state.json: RFC 3339 in UTC ending in "Z", with a fraction of
// 3, 6 or 9 digits only when the instant is not on a whole second.

#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {

// "2025-03-01T09:00:00Z", "2025-03-01T09:00:00.500Z", "...00.001500Z", "...00.000000100Z".
std::string format_state_instant(const tavo_core::Instant& instant);

// RFC 3339 with an offset, converted to UTC. Also accepted: "t" or a space between date and
// time, "z", an offset without its colon, "UTC" in any case, spaces before the offset and
// after it. Nothing for a text without an offset or with anything else after it, and for an
// instant whose UTC year lies outside 0 to 9999 (which format_state_instant cannot write).
std::optional<tavo_core::Instant> parse_state_instant(std::string_view text);

// The same reading with the reason of a refusal: "input contains invalid characters",
// "premature end of input", "trailing input", "input is out of range" or "no possible date
// and time matching input".
tavo_core::Result<tavo_core::Instant, std::string> read_rfc3339(std::string_view text);

// "YYYY-MM-DD", with the same reasons.
tavo_core::Result<tavo_core::Date, std::string> read_iso_date(std::string_view text);

}  // namespace tavo_app::state
