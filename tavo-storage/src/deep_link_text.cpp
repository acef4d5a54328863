#include "tavo_storage/deep_link_text.hpp"

#include <algorithm>

namespace tavo_storage {

namespace {

constexpr std::size_t kMaxShortTextChars = 160;

// Code points of UTF-8: every byte that is not a continuation byte starts one.
std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 || byte > 0xBF;
  }));
}

}  // namespace

std::optional<std::string> non_empty_text(std::optional<std::string> text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::optional<std::string_view> short_text_or_none(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  if (code_points(*text) > kMaxShortTextChars) return std::nullopt;
  return text;
}

}  // namespace tavo_storage
