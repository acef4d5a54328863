#include "tavo_app/process/path_compare.hpp"

#include <string_view>

#include "tavo_core/unicode.hpp"

namespace tavo_app::orchestrator {

std::string path_compare_key(PathCompareMode mode, const std::filesystem::path& path) {
  if (mode == PathCompareMode::exact) return path.native();
  std::string key = tavo_core::unicode::to_lower(tavo_core::unicode::to_valid_utf8(path.native()));
  if (mode != PathCompareMode::firmlink) return key;
  constexpr std::string_view kPrefix = "/system/volumes/data";
  if (key.size() < kPrefix.size() || !key.starts_with(kPrefix)) return key;
  if (key.size() == kPrefix.size()) return "/";
  if (key[kPrefix.size()] == '/') return key.substr(kPrefix.size());
  return key;
}

}  // namespace tavo_app::orchestrator
