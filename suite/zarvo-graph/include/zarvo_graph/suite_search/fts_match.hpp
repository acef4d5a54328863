#pragma once
// Turning what a user typed into a full-text match expression for nodes_fts.

#include <optional>
#include <string>
#include <string_view>

namespace zarvo_graph::suite_search {

// Of the first 256 characters, every one that is neither alphabetic nor numeric becomes a
// space; the first eight words become quoted prefix queries joined by spaces, for example
// "Rech"* "2026"* for `Rech. 2026!`. Nothing when no word is left. No quote survives, so the
// user's text cannot change the expression's syntax.
std::optional<std::string> fts_match_expression(std::string_view text);

}  // namespace zarvo_graph::suite_search
