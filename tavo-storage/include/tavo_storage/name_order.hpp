#pragma once
// The order of names without regard to letter case, for lists the user sorts by name.

#include <string_view>

namespace tavo_storage {

// True when the first text sorts before the second once both are lower-cased by the full
// Unicode mapping (final sigma included), compared byte by byte. Texts equal after
// lower-casing give false both ways, so a stable sort keeps them in input order.
bool name_less_ignoring_case(std::string_view a, std::string_view b);

}  // namespace tavo_storage
