#pragma once
// The catalogue lookup that calculations producing texts take from their caller, bound to
// the interface language: a key in, its text out (the key itself when it has none).

#include <functional>
#include <string>
#include <string_view>

namespace tavo_core::calc {

using Translate = std::function<std::string(std::string_view key)>;

// The key's text filled with no arguments, as the fixed texts of reports are shown.
std::string fixed_text(const Translate& translate, std::string_view key);

}  // namespace tavo_core::calc
