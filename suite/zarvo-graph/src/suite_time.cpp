#include "zarvo_graph/suite_time.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "tavo_core/number_text.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/db/timestamp.hpp"

namespace zarvo_graph {
namespace {

using tavo_core::unicode::trim;

}  // namespace

std::optional<tavo_core::Instant> parse_suite_time(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim(*text);
  if (trimmed.empty()) return std::nullopt;
  if (auto instant = db::parse_rfc3339(trimmed)) return instant;
  const auto number = tavo_core::parse_decimal(trimmed);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  const double whole = std::floor(*number);
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  const std::int64_t seconds = whole >= kMax    ? std::numeric_limits<std::int64_t>::max()
                               : whole <= -kMax ? std::numeric_limits<std::int64_t>::min()
                                                : static_cast<std::int64_t>(whole);
  const double nanos = std::clamp(std::round((*number - whole) * 1e9), 0.0, 999'999'999.0);
  return tavo_core::Instant::from_unix(seconds, static_cast<std::uint32_t>(nanos));
}

}  // namespace zarvo_graph
