#include "status_time.hpp"

#include <cstdint>
#include <limits>

#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_agents::status_time {
namespace {

constexpr std::string_view kUnicodeMinus = "\xE2\x88\x92";

class Cursor {
 public:
  Cursor(std::string_view text, Form form) : rest_(text), lenient_(form == Form::lenient) {}

  bool done() const { return rest_.empty(); }

  // Leading white space, in the lenient form only.
  void skip_space() {
    if (!lenient_ || rest_.empty()) return;
    const std::string_view kept = tavo_core::unicode::trim(rest_);
    rest_ = kept.empty() ? std::string_view{} : rest_.substr(static_cast<std::size_t>(kept.data() - rest_.data()));
  }

  bool eat(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  bool eat_text(std::string_view text) {
    if (!rest_.starts_with(text)) return false;
    rest_.remove_prefix(text.size());
    return true;
  }

  bool eat_any(std::string_view chars) {
    if (rest_.empty() || chars.find(rest_.front()) == std::string_view::npos) return false;
    rest_.remove_prefix(1);
    return true;
  }

  bool eat_utc() {
    if (rest_.size() < 3 || tavo_core::unicode::ascii_lower(rest_.substr(0, 3)) != "utc") return false;
    rest_.remove_prefix(3);
    return true;
  }

  // Between `least` and `most` decimal digits as a number; none on fewer or on overflow.
  std::optional<std::int64_t> number(std::size_t least, std::size_t most) {
    std::size_t n = 0;
    std::int64_t value = 0;
    while (n < most && n < rest_.size() && rest_[n] >= '0' && rest_[n] <= '9') {
      if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return std::nullopt;
      value = value * 10 + (rest_[n] - '0');
      ++n;
    }
    if (n < least) return std::nullopt;
    rest_.remove_prefix(n);
    return value;
  }

  // A number field: two digits, or in the lenient form one or two after optional white space.
  std::optional<std::int64_t> field() {
    skip_space();
    return lenient_ ? number(1, 2) : number(2, 2);
  }

  // A separator, with white space around it in the lenient form.
  bool separator(char c) {
    skip_space();
    if (!eat(c)) return false;
    skip_space();
    return true;
  }

  std::optional<std::int64_t> year() {
    skip_space();
    if (!lenient_) return number(4, 4);
    if (eat('+')) return number(1, std::numeric_limits<std::size_t>::max());
    if (eat('-')) {
      auto value = number(1, std::numeric_limits<std::size_t>::max());
      if (!value) return std::nullopt;
      return -*value;
    }
    return number(1, 4);
  }

  // Nanoseconds of an optional "." fraction; digits after the ninth are read and dropped.
  std::optional<std::uint32_t> fraction() {
    if (!eat('.')) return 0;
    std::uint32_t nanos = 0;
    std::size_t n = 0;
    while (n < rest_.size() && rest_[n] >= '0' && rest_[n] <= '9') {
      if (n < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(rest_[n] - '0');
      ++n;
    }
    if (n == 0) return std::nullopt;
    for (std::size_t i = n; i < 9; ++i) nanos *= 10;
    rest_.remove_prefix(n);
    return nanos;
  }

  // The run of colons and white space between an offset's hours and minutes (lenient form).
  void skip_offset_gap() {
    while (true) {
      const std::size_t before = rest_.size();
      skip_space();
      eat(':');
      if (rest_.size() == before) return;
    }
  }

  bool lenient() const { return lenient_; }

 private:
  std::string_view rest_;
  bool lenient_;
};

// Seconds east of UTC; none when the offset is malformed or reaches 24 hours.
std::optional<std::int64_t> offset_seconds(Cursor& c) {
  c.skip_space();
  if (c.eat_any("Zz")) return 0;
  if (c.lenient() && c.eat_utc()) return 0;
  int sign = 0;
  if (c.eat('+')) sign = 1;
  else if (c.eat('-') || c.eat_text(kUnicodeMinus)) sign = -1;
  else return std::nullopt;
  c.skip_space();
  auto hours = c.number(2, 2);
  if (!hours) return std::nullopt;
  if (c.lenient()) c.skip_offset_gap();
  else if (!c.eat(':')) return std::nullopt;
  auto minutes = c.number(2, 2);
  if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  return sign * (*hours * 3600 + *minutes * 60);
}

}  // namespace

std::optional<tavo_core::Instant> read(std::string_view text, Form form) {
  Cursor c(text, form);
  auto year = c.year();
  if (!year || !c.separator('-')) return std::nullopt;
  auto month = c.field();
  if (!month || !c.separator('-')) return std::nullopt;
  auto day = c.field();
  if (!day || !c.eat_any("Tt ")) return std::nullopt;
  auto hour = c.field();
  if (!hour || !c.separator(':')) return std::nullopt;
  auto minute = c.field();
  if (!minute || !c.separator(':')) return std::nullopt;
  auto second = c.field();
  if (!second) return std::nullopt;
  auto nanos = c.fraction();
  if (!nanos) return std::nullopt;
  auto offset = offset_seconds(c);
  if (!offset) return std::nullopt;
  c.skip_space();
  if (!c.done()) return std::nullopt;

  if (*year < tavo_core::Date::kMinYear || *year > tavo_core::Date::kMaxYear) return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  // A leap second has no place of its own on this clock; it reads as the second before it.
  const auto whole_second = static_cast<unsigned>(*second == 60 ? 59 : *second);
  auto local = tavo_core::Instant::from_civil(static_cast<std::int32_t>(*year), static_cast<unsigned>(*month),
                                              static_cast<unsigned>(*day), static_cast<unsigned>(*hour),
                                              static_cast<unsigned>(*minute), whole_second, *nanos);
  if (!local) return std::nullopt;
  return local->plus_seconds(-*offset);
}

std::string whole_seconds(const tavo_core::Instant& instant) {
  auto cut = tavo_core::Instant::from_parts(instant.date(), instant.seconds_of_day(), 0);
  return tavo_core::format_rfc3339_utc(cut ? *cut : instant);
}

}  // namespace tavo_agents::status_time
