#pragma once
// Wildcard patterns in glob syntax, matched against a whole text (a window label, a URL):
// `?` is any one character, `*` any run of characters (including none and `/`), `[abc]`,
// `[a-z]` and `[!abc]` a set of characters. There is no escape character; `[*]` is a literal
// star. A pattern is compiled once and matched many times.

#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"

namespace tavo_core::glob {

class Pattern {
 public:
  // Fails, naming the fault, for an unclosed or empty `[` set.
  static Result<Pattern, std::string> compile(std::string_view text);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  struct Token {
    enum class Kind { literal, any_one, any_run, set };
    explicit Token(Kind k) : kind(k) {}
    Kind kind;
    char literal = 0;
    bool negated = false;
    std::vector<std::pair<char, char>> ranges;  // inclusive byte ranges of a set
  };
  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace tavo_core::glob
