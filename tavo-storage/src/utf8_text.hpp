#pragma once
// The refusal of text that is not UTF-8 before it is bound into a write, so that a stored row
// can always be read back by the strict column readers.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tavo_storage/error.hpp"

namespace tavo_storage {

// A pair of a field name (for the message) and its text; an absent text passes.
using NamedText = std::pair<std::string_view, std::optional<std::string_view>>;

// The validation error (InvalidText) naming the first field whose text is not valid UTF-8.
StoreStatus require_utf8(std::initializer_list<NamedText> fields);

}  // namespace tavo_storage
