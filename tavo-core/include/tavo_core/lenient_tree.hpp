#pragma once
// The names that lenient records use in their declarations, without the JSON library itself,
// so that record headers stay light; lenient.hpp has the decoding.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace tavo_core::lenient {

// Objects keep their keys in ascending byte order; a key given twice keeps its last value.
using Tree = nlohmann::json;
// Object keys from the root to a value; arrays are never entered.
using Path = std::vector<std::string>;

// Why a strict decoder refused a tree; never shown to the user.
struct DecodeError {
  std::string message;
};

}  // namespace tavo_core::lenient
