#pragma once
// The text of a floating-point number in JSON files.

#include <string>

namespace tavo_core {

// The shortest decimal text that reads back to the same finite double, always with a fraction
// part or an exponent ("1.0", "0.25", "1e+300", "123456789012345680000.0"); "null" when the
// number is not finite. Appended to `out`.
void append_shortest_double(std::string& out, double number);

}  // namespace tavo_core
