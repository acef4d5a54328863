#include "tavo_core/hourly_rate.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "tavo_core/number_text.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_core {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits with at most one point (at least one digit), optional exponent.
bool is_decimal_number(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (is_digit(s[i])) {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::optional<double> parse_hourly_rate_text(std::string_view text) {
  std::string s(unicode::trim(text));
  if (s.empty()) return std::nullopt;
  std::replace(s.begin(), s.end(), ',', '.');
  if (!is_decimal_number(s)) return std::nullopt;

  const auto value = parse_decimal(s);
  if (!value || !std::isfinite(*value) || *value > kMaxTypedHourlyRate) return std::nullopt;
  if (*value <= 0) return 0.0;
  return *value;
}

}  // namespace tavo_core
