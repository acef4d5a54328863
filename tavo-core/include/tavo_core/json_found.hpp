#pragma once
// How a decoder's refusal names the JSON value it found: "null", "boolean `true`", "integer
// `-5`", "floating point `15.0`", "string \"p1\"", "sequence", "map". Every decoder of the
// program words its "invalid type" and "invalid value" texts with these.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tavo_core::json_found {

struct Sequence {};
struct Map {};
using Found = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string_view, Sequence, Map>;

std::string describe(const Found& found);

// Shortest text that reads back to the same double, always with a point or an exponent
// ("15.0", "0.1", "1e21"); "inf", "-inf", "NaN" for the others.
std::string float_text(double value);

}  // namespace tavo_core::json_found
