#include "zarvo_graph/suite_time.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "zarvo_graph/db/timestamp.hpp"

namespace zarvo_graph {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::optional<double> parse_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<tavo_core::Instant> parse_suite_time(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim(*text);
  if (trimmed.empty()) return std::nullopt;
  if (auto instant = db::parse_rfc3339(trimmed)) return instant;
  auto number = parse_number(trimmed);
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
