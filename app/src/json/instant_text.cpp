#include "tavo_app/json/instant_text.hpp"

#include <cstdint>

#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::state {

namespace {

constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kTooShort = "premature end of input";
constexpr const char* kTrailing = "trailing input";
constexpr const char* kOutOfRange = "input is out of range";
constexpr const char* kImpossible = "no possible date and time matching input";

using Read = tavo_core::Result<tavo_core::Instant, std::string>;

// A cursor over the text that names why reading stopped.
struct Cursor {
  std::string_view text;
  std::size_t pos = 0;

  bool at_end() const { return pos >= text.size(); }
  // Exactly `count` digits.
  tavo_core::Result<unsigned, std::string> digits(std::size_t count) {
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (at_end()) return tavo_core::err(std::string(kTooShort));
      char c = text[pos];
      if (c < '0' || c > '9') return tavo_core::err(std::string(kInvalid));
      value = value * 10 + static_cast<unsigned>(c - '0');
      ++pos;
    }
    return value;
  }
  tavo_core::Result<void, std::string> expect(char c) {
    if (at_end()) return tavo_core::err(std::string(kTooShort));
    if (text[pos] != c) return tavo_core::err(std::string(kInvalid));
    ++pos;
    return tavo_core::ok;
  }
  void skip_blanks() {
    while (!at_end() && text[pos] == ' ') ++pos;
  }
};

bool iequals(std::string_view a, std::string_view b) { return tavo_core::unicode::ascii_lower(a) == tavo_core::unicode::ascii_lower(b); }

struct YearMonthDay {
  unsigned year = 0, month = 0, day = 0;
};

tavo_core::Result<YearMonthDay, std::string> read_ymd(Cursor& in) {
  YearMonthDay out;
  TAVO_ASSIGN_OR_RETURN(out.year, in.digits(4));
  TAVO_TRY(in.expect('-'));
  TAVO_ASSIGN_OR_RETURN(out.month, in.digits(2));
  TAVO_TRY(in.expect('-'));
  TAVO_ASSIGN_OR_RETURN(out.day, in.digits(2));
  if (out.month < 1 || out.month > 12 || out.day < 1 || out.day > 31) return tavo_core::err(std::string(kOutOfRange));
  return out;
}

// The offset east of UTC in seconds.
tavo_core::Result<std::int64_t, std::string> read_offset(Cursor& in) {
  if (in.at_end()) return tavo_core::err(std::string(kTooShort));
  char c = in.text[in.pos];
  if (c == 'Z' || c == 'z') {
    ++in.pos;
    return std::int64_t{0};
  }
  if (in.pos + 3 <= in.text.size() && iequals(in.text.substr(in.pos, 3), "UTC")) {
    in.pos += 3;
    return std::int64_t{0};
  }
  if (c != '+' && c != '-') return tavo_core::err(std::string(kInvalid));
  const int sign = c == '-' ? -1 : 1;
  ++in.pos;
  TAVO_ASSIGN_OR_RETURN(unsigned hours, in.digits(2));
  if (!in.at_end() && in.text[in.pos] == ':') ++in.pos;
  TAVO_ASSIGN_OR_RETURN(unsigned minutes, in.digits(2));
  if (hours > 23 || minutes > 59) return tavo_core::err(std::string(kOutOfRange));
  return sign * static_cast<std::int64_t>(hours * 3600 + minutes * 60);
}

}  // namespace

std::string format_state_instant(const tavo_core::Instant& instant) { return tavo_core::format_rfc3339_utc(instant); }

Read read_rfc3339(std::string_view text) {
  Cursor in{text};
  TAVO_ASSIGN_OR_RETURN(YearMonthDay ymd, read_ymd(in));
  if (in.at_end()) return tavo_core::err(std::string(kTooShort));
  if (text[in.pos] != 'T' && text[in.pos] != 't' && text[in.pos] != ' ') return tavo_core::err(std::string(kInvalid));
  ++in.pos;
  TAVO_ASSIGN_OR_RETURN(unsigned hour, in.digits(2));
  TAVO_TRY(in.expect(':'));
  TAVO_ASSIGN_OR_RETURN(unsigned minute, in.digits(2));
  TAVO_TRY(in.expect(':'));
  TAVO_ASSIGN_OR_RETURN(unsigned second, in.digits(2));

  std::uint32_t nanos = 0;
  if (!in.at_end() && text[in.pos] == '.') {
    ++in.pos;
    std::size_t count = 0;
    while (!in.at_end() && text[in.pos] >= '0' && text[in.pos] <= '9') {
      // Digits past the ninth are below a nanosecond.
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text[in.pos] - '0');
      ++count;
      ++in.pos;
    }
    if (count == 0) return tavo_core::err(std::string(in.at_end() ? kTooShort : kInvalid));
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
  }

  in.skip_blanks();
  TAVO_ASSIGN_OR_RETURN(std::int64_t offset, read_offset(in));
  in.skip_blanks();
  if (!in.at_end()) return tavo_core::err(std::string(kTrailing));

  if (hour > 23 || minute > 59 || second > 59) return tavo_core::err(std::string(kOutOfRange));
  auto local = tavo_core::Instant::from_civil(static_cast<std::int32_t>(ymd.year), ymd.month, ymd.day, hour, minute, second, nanos);
  if (!local) return tavo_core::err(std::string(kImpossible));
  auto utc = tavo_core::Instant::from_unix(local->unix_seconds() - offset, nanos);
  // The writer has four year digits: an instant it could not write back is no instant.
  if (!utc || !tavo_core::has_four_digit_year(*utc)) return tavo_core::err(std::string(kOutOfRange));
  return *utc;
}

tavo_core::Result<tavo_core::Date, std::string> read_iso_date(std::string_view text) {
  Cursor in{text};
  TAVO_ASSIGN_OR_RETURN(YearMonthDay ymd, read_ymd(in));
  if (!in.at_end()) return tavo_core::err(std::string(kTrailing));
  auto date = tavo_core::Date::from_ymd(static_cast<std::int32_t>(ymd.year), ymd.month, ymd.day);
  if (!date) return tavo_core::err(std::string(kImpossible));
  return *date;
}

std::optional<tavo_core::Instant> parse_state_instant(std::string_view text) {
  auto read = read_rfc3339(text);
  if (!read) return std::nullopt;
  return *read;
}

}  // namespace tavo_app::state
