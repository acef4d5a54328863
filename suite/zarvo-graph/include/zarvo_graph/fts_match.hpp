#pragma once
// The one builder of full-text MATCH expressions from what a user typed, for the search
// databases' nodes_fts and the search's re-rank table.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo_graph {

// Of the first 256 characters, every one that is neither alphabetic nor numeric becomes a
// space; the first eight words, each cut to 64 characters, become quoted prefix phrases joined
// by spaces, for example "Rech"* "2026"* for `Rech. 2026!`. Nothing when no word is left. Each
// phrase is written with every double quote doubled, so no typed text ever stands outside a
// phrase whatever characters a word keeps.
std::optional<std::string> fts_match_expression(std::string_view text);
// The words of that expression, unquoted, in order; empty when there are none.
std::vector<std::string> fts_match_words(std::string_view text);

}  // namespace zarvo_graph
