#pragma once
// Paths as text for SQL parameters and error payloads: UTF-8 with every invalid sequence
// replaced by U+FFFD, or an exact conversion that fails on invalid bytes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo_graph::detail {

bool is_valid_utf8(std::string_view bytes);
std::string lossy_utf8(std::string_view bytes);
inline std::string lossy_path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }
inline std::optional<std::string> exact_path_text(const std::filesystem::path& path) {
  if (!is_valid_utf8(path.native())) return std::nullopt;
  return path.native();
}

}  // namespace zarvo_graph::detail
