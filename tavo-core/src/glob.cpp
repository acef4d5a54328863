#include "tavo_core/glob.hpp"

#include <fmt/format.h>

namespace tavo_core::glob {

Result<Pattern, std::string> Pattern::compile(std::string_view text) {
  Pattern p;
  p.text_ = std::string(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '?') {
      p.tokens_.emplace_back(Token::Kind::any_one);
    } else if (c == '*') {
      // Runs of stars mean the same as one.
      if (p.tokens_.empty() || p.tokens_.back().kind != Token::Kind::any_run) p.tokens_.emplace_back(Token::Kind::any_run);
    } else if (c == '[') {
      Token set(Token::Kind::set);
      std::size_t j = i + 1;
      if (j < text.size() && text[j] == '!') {
        set.negated = true;
        ++j;
      }
      const std::size_t first = j;
      // A `]` right after the opening (or after `!`) belongs to the set.
      while (j < text.size() && (text[j] != ']' || j == first)) {
        if (j + 2 < text.size() && text[j + 1] == '-' && text[j + 2] != ']') {
          if (text[j] > text[j + 2]) return err(fmt::format("invalid range in pattern `{}` at {}", text, j));
          set.ranges.emplace_back(text[j], text[j + 2]);
          j += 3;
        } else {
          set.ranges.emplace_back(text[j], text[j]);
          ++j;
        }
      }
      if (j >= text.size()) return err(fmt::format("unclosed `[` in pattern `{}` at {}", text, i));
      if (set.ranges.empty()) return err(fmt::format("empty `[]` in pattern `{}` at {}", text, i));
      p.tokens_.push_back(std::move(set));
      i = j;
    } else {
      Token lit(Token::Kind::literal);
      lit.literal = c;
      p.tokens_.push_back(std::move(lit));
    }
  }
  return p;
}

bool Pattern::matches(std::string_view text) const {
  // Iterative matching with one backtrack point for the last star: linear in practice and
  // never exponential.
  std::size_t t = 0, k = 0;
  std::size_t star_k = std::string::npos, star_t = 0;
  auto single = [&](const Token& tok, char c) {
    switch (tok.kind) {
      case Token::Kind::literal: return tok.literal == c;
      case Token::Kind::any_one: return true;
      case Token::Kind::set: {
        bool in = false;
        for (auto [lo, hi] : tok.ranges) in = in || (c >= lo && c <= hi);
        return in != tok.negated;
      }
      case Token::Kind::any_run: return false;
    }
    return false;
  };
  while (t < text.size()) {
    if (k < tokens_.size() && tokens_[k].kind == Token::Kind::any_run) {
      star_k = k++;
      star_t = t;
    } else if (k < tokens_.size() && single(tokens_[k], text[t])) {
      ++k;
      ++t;
    } else if (star_k != std::string::npos) {
      k = star_k + 1;
      t = ++star_t;
    } else {
      return false;
    }
  }
  while (k < tokens_.size() && tokens_[k].kind == Token::Kind::any_run) ++k;
  return k == tokens_.size();
}

}  // namespace tavo_core::glob
