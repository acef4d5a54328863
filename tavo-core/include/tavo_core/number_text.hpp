#pragma once
// The text of a floating-point number: written in JSON files, read from outside text.

#include <optional>
#include <string>
#include <string_view>

namespace tavo_core {

// The shortest decimal text that reads back to the same finite double, always with a fraction
// part or an exponent ("1.0", "0.25", "1e+300", "123456789012345680000.0"); "null" when the
// number is not finite. Appended to `out`.
void append_shortest_double(std::string& out, double number);

// The number of a decimal text in the standard floating-point form: an optional sign, digits
// with an optional point and fraction, an optional exponent ("-1.5", "+.5", "1e3"), or the
// words "inf", "infinity" and "nan" in any case. The point is always ".", whatever locale the
// process runs under (GTK sets it from the environment). A magnitude beyond a double's range
// reads as infinity, one below it as zero. Nothing for any other text (blanks, a comma,
// hexadecimal, an empty text).
std::optional<double> parse_decimal(std::string_view text);

}  // namespace tavo_core
