#pragma once
// Identifiers of clients and projects compared ignoring case, as every calculation does.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavo_core::calc::ids {

// The identifier lower-cased with the full case mapping (ASCII without a detour).
std::string key(std::string_view id);
// True when the text needs no lower-casing to be its own key.
bool is_key(std::string_view id);
// The key without a copy when the id is its own key; `scratch` holds it otherwise.
std::string_view key_view(std::string_view id, std::string& scratch);

struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// A map by key that can be searched with a key_view.
template <class T>
using KeyMap = std::unordered_map<std::string, T, KeyHash, std::equal_to<>>;

// ASCII case first; when that finds a difference, the full lower-case forms.
bool equal(std::string_view a, std::string_view b);

}  // namespace tavo_core::calc::ids
