#include "tavo_core/json_found.hpp"

#include <charconv>
#include <cmath>

#include "tavo_core/json_writer.hpp"
#include "tavo_core/overloaded.hpp"

namespace tavo_core::json_found {

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  auto e = text.find('e');
  if (e == std::string::npos) {
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  // "1e+21" becomes "1e21", "1e-07" becomes "1e-7".
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  bool negative = !exponent.empty() && exponent[0] == '-';
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.erase(0, 1);
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return mantissa + "e" + (negative ? "-" : "") + exponent;
}

std::string describe(const Found& found) {
  return std::visit(
      Overloaded{
          [](std::nullptr_t) -> std::string { return "null"; },
          [](bool value) -> std::string { return value ? "boolean `true`" : "boolean `false`"; },
          [](std::int64_t value) { return "integer `" + std::to_string(value) + "`"; },
          [](std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; },
          [](double value) { return "floating point `" + float_text(value) + "`"; },
          // Quotes, backslashes and control characters escaped; bytes that are not UTF-8 become U+FFFD.
          [](std::string_view value) {
            std::string out = "string ";
            json_writer::append_string(out, value);
            return out;
          },
          [](Sequence) -> std::string { return "sequence"; },
          [](Map) -> std::string { return "map"; },
      },
      found);
}

}  // namespace tavo_core::json_found
