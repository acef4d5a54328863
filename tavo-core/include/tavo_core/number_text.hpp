#pragma once
// The number of a decimal text from outside (its JSON form is json_writer.hpp's).

#include <optional>
#include <string>
#include <string_view>

namespace tavo_core {

// The number of a decimal text in the standard floating-point form: an optional sign, digits
// with an optional point and fraction, an optional exponent ("-1.5", "+.5", "1e3"), or the
// words "inf", "infinity" and "nan" in any case. The point is always ".", whatever locale the
// process runs under (GTK sets it from the environment). A magnitude beyond a double's range
// reads as infinity, one below it as zero. Nothing for any other text (blanks, a comma,
// hexadecimal, an empty text).
std::optional<double> parse_decimal(std::string_view text);

}  // namespace tavo_core
