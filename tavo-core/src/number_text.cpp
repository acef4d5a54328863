#include "tavo_core/number_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace tavo_core {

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
