#pragma once
// The one streaming reader of the companion's JSON texts: message headers, the pairing records
// and the time entry a phone delivers. One pass over the text with the JSON library's SAX
// interface; at most 127 arrays and objects may be open at once. The top-level value must be
// an object or an array; its members (or elements) are held in document order for the decoder
// of the record, except a tag member, which is checked the moment its value is read.
//
// Errors of this step end in " at line L column C".

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/node.hpp"
#include "tavo_core/result.hpp"

namespace zarvo_remote::json {

struct Shape {
  // What a top-level value that is neither object nor array was expected to be
  // ("internally tagged enum Msg").
  std::string_view expected;
  // The key of the tag member, or empty for a record without one. In the array form the first
  // element is the tag.
  std::string_view tag_key;
  // Checks a tag given as a string; returns the refusal text without position.
  std::function<std::optional<std::string>(std::string_view tag)> check_tag;
};

struct Top {
  std::optional<std::string> tag;
  Node body;               // the object without its tag member, or the array without its tag
  std::size_t end = 0;     // offset just past the value
};

tavo_core::Result<Top, std::string> read_top(std::string_view text, const Shape& shape);

// After the value only space, tab, line feed and carriage return may follow; otherwise
// "trailing characters" with the position.
std::optional<std::string> check_rest(std::string_view text, std::size_t end);

// " at line L column C" for the byte offset `consumed` (bytes read so far).
std::string position_suffix(std::string_view text, std::size_t consumed);

}  // namespace zarvo_remote::json
