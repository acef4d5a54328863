#include "tavo_app/state/instant_text.hpp"

#include <cctype>
#include <cstdint>

#include "tavo_core/time.hpp"

namespace tavo_app::state {

namespace {

// Reads exactly `count` digits at `pos`.
std::optional<unsigned> digits(std::string_view text, std::size_t& pos, std::size_t count) {
  if (pos + count > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  pos += count;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The offset east of UTC in seconds.
std::optional<std::int64_t> offset_seconds(std::string_view text, std::size_t& pos) {
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
    return 0;
  }
  if (pos + 3 <= text.size() && iequals(text.substr(pos, 3), "UTC")) {
    pos += 3;
    return 0;
  }
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
  const int sign = text[pos] == '-' ? -1 : 1;
  ++pos;
  auto hours = digits(text, pos, 2);
  if (!hours || *hours > 23) return std::nullopt;
  if (pos < text.size() && text[pos] == ':') ++pos;
  auto minutes = digits(text, pos, 2);
  if (!minutes || *minutes > 59) return std::nullopt;
  return sign * static_cast<std::int64_t>(*hours * 3600 + *minutes * 60);
}

}  // namespace

std::string format_state_instant(const tavo_core::Instant& instant) { return tavo_core::format_rfc3339_utc(instant); }

std::optional<tavo_core::Instant> parse_state_instant(std::string_view text) {
  std::size_t pos = 0;
  auto year = digits(text, pos, 4);
  if (!year || !expect(text, pos, '-')) return std::nullopt;
  auto month = digits(text, pos, 2);
  if (!month || !expect(text, pos, '-')) return std::nullopt;
  auto day = digits(text, pos, 2);
  if (!day || pos >= text.size()) return std::nullopt;
  if (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ') return std::nullopt;
  ++pos;
  auto hour = digits(text, pos, 2);
  if (!hour || !expect(text, pos, ':')) return std::nullopt;
  auto minute = digits(text, pos, 2);
  if (!minute || !expect(text, pos, ':')) return std::nullopt;
  auto second = digits(text, pos, 2);
  if (!second) return std::nullopt;

  std::uint32_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t count = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits past the ninth are below a nanosecond.
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text[pos] - '0');
      ++count;
      ++pos;
    }
    if (count == 0) return std::nullopt;
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
  }

  while (pos < text.size() && text[pos] == ' ') ++pos;
  auto offset = offset_seconds(text, pos);
  if (!offset) return std::nullopt;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos != text.size()) return std::nullopt;

  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  auto local = tavo_core::Instant::from_civil(static_cast<std::int32_t>(*year), *month, *day, *hour, *minute, *second, nanos);
  if (!local) return std::nullopt;
  auto instant = tavo_core::Instant::from_unix(local->unix_seconds() - *offset, nanos);
  // The writer has four year digits: an instant it could not write back is no instant.
  if (!instant || instant->date().year() < 0 || instant->date().year() > 9999) return std::nullopt;
  return instant;
}

}  // namespace tavo_app::state
