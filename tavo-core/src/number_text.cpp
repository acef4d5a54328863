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

// std::to_chars picks the shorter of the fixed and the scientific notation, but its fixed form
// prints a large whole number with all its exact digits (123456789012345683968 for
// 1.2345678901234568e20). Such a number gets the digits of the shortest scientific form,
// followed by zeros.
void append_shortest_double(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  char plain[32];
  const auto plain_end = std::to_chars(plain, plain + sizeof plain, number).ptr;
  const std::string_view plain_text(plain, static_cast<std::size_t>(plain_end - plain));
  if (plain_text.find_first_of(".e") != std::string_view::npos) {
    out += plain_text;
    return;
  }
  char scientific[32];
  const auto sci_end = std::to_chars(scientific, scientific + sizeof scientific, number, std::chars_format::scientific).ptr;
  const std::string_view sci(scientific, static_cast<std::size_t>(sci_end - scientific));
  const std::size_t e = sci.find('e');
  int exponent = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  std::string digits;
  for (const char c : sci.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  if (std::signbit(number)) out += '-';
  out += digits;
  // A whole number has exponent + 1 digits before the point.
  if (static_cast<int>(digits.size()) < exponent + 1) out.append(static_cast<std::size_t>(exponent + 1) - digits.size(), '0');
  // A double always shows that it is one: 1.0, not 1.
  out += ".0";
}

}  // namespace tavo_core
