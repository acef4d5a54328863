#pragma once
// The JSON lists of texts that the suite store keeps in text columns (contacts' emails,
// phones and merged references).

#include <optional>
#include <string>
#include <vector>

namespace zarvo_graph {

// The strings of one JSON array of strings (white space may follow it); nothing, bad JSON, an
// element that is no string or any other trailing text give the empty list.
std::vector<std::string> parse_string_list(const std::optional<std::string>& text);

}  // namespace zarvo_graph
