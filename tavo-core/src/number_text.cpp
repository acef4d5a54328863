#include "tavo_core/number_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

namespace tavo_core {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// For an unsigned decimal text that from_chars found out of range: whether its magnitude lies
// above a double's range rather than below it. That follows from the power of ten of its
// first significant digit: at least 0 means a magnitude of at least 1.
bool beyond_largest(std::string_view text) {
  std::size_t digits = 0, before_point = std::string_view::npos, first = std::string_view::npos;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '.') {
      before_point = digits;
    } else if (is_digit(text[i])) {
      if (first == std::string_view::npos && text[i] != '0') first = digits;
      ++digits;
    } else {
      break;
    }
  }
  if (first == std::string_view::npos) return false;
  if (before_point == std::string_view::npos) before_point = digits;
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::string_view written = text.substr(i + 1);
    const bool negative = written.starts_with('-');
    if (written.starts_with('-') || written.starts_with('+')) written.remove_prefix(1);
    const auto [end, ec] = std::from_chars(written.data(), written.data() + written.size(), exponent);
    // An exponent too long for 64 bits decides alone.
    if (ec == std::errc::result_out_of_range) return !negative;
    if (negative) exponent = -exponent;
  }
  const long long place = static_cast<long long>(before_point) - static_cast<long long>(first) - 1;
  return place + exponent >= 0;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  bool negative = false;
  std::string_view rest = text;
  // from_chars takes a minus sign but no plus sign.
  if (rest.starts_with('+')) {
    rest.remove_prefix(1);
  } else if (rest.starts_with('-')) {
    negative = true;
    rest.remove_prefix(1);
  }
  // A second sign, and the payload form "nan(...)", are no standard text.
  if (rest.empty() || rest.front() == '+' || rest.front() == '-' || rest.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
  if (end != rest.data() + rest.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    value = beyond_largest(rest) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace tavo_core
