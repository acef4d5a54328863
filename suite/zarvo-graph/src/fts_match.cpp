#include "zarvo_graph/fts_match.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

namespace zarvo_graph {
namespace {

constexpr int kMaxCharacters = 256;
constexpr std::size_t kMaxWords = 8;
constexpr int kMaxWordCharacters = 64;

bool is_alphanumeric(UChar32 c) {
  if (c < 0) return false;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

}  // namespace

std::vector<std::string> fts_match_words(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  int current_chars = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  for (int n = 0; n < kMaxCharacters && i < length; ++n) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (is_alphanumeric(c)) {
      if (current_chars < kMaxWordCharacters)
        current.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
      ++current_chars;
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      current.clear();
      current_chars = 0;
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  if (words.size() > kMaxWords) words.resize(kMaxWords);
  return words;
}

std::optional<std::string> fts_match_expression(std::string_view text) {
  const auto words = fts_match_words(text);
  if (words.empty()) return std::nullopt;
  std::string expression;
  for (const auto& word : words) {
    if (!expression.empty()) expression += ' ';
    expression += '"';
    for (const char c : word) {
      if (c == '"') expression += '"';
      expression += c;
    }
    expression += "\"*";
  }
  return expression;
}

}  // namespace zarvo_graph
