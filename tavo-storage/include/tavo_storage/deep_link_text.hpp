#pragma once
// Checks of text parameters of incoming tavo:// links. Neither trims, shortens nor reports: the
// text comes back unchanged or not at all, and the link parser decides what follows.

#include <optional>
#include <string>
#include <string_view>

namespace tavo_storage {

// The same text when it is present and not empty.
std::optional<std::string> non_empty_text(std::optional<std::string> text);
// The caller's own view when the text is present, not empty and at most 160 characters (code
// points); a longer text is refused whole.
std::optional<std::string_view> short_text_or_none(std::optional<std::string_view> text);

}  // namespace tavo_storage
