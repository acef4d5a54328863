#include "tavo_app/surface/outside_targets.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "tavo_core/unicode.hpp"

namespace tavo_app::surface::outside {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The prefix (letter case significant) followed by 1 to 64 id characters and nothing else.
bool is_id_link(std::string_view text, std::string_view prefix) {
  if (!starts_with(text, prefix)) return false;
  const std::string_view id = text.substr(prefix.size());
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

bool allowed(std::string_view trimmed) {
  // Nothing shorter than "http://" or "mailto:" is a link of any accepted form.
  if (trimmed.size() < 7) return false;
  const std::string lower = ascii_lower(trimmed);
  return starts_with(lower, "https://") || starts_with(lower, "http://") || starts_with(lower, "pelu://meeting?") ||
         lower == "ranvo://open" || is_id_link(trimmed, "ranvo://invoice?id=") ||
         is_id_link(trimmed, "ranvo://bill?org=") || lower == "ms-settings:taskbar" || starts_with(lower, "mailto:");
}

bool inside(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the trailing empty step of "/a/b/"
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

tavo_core::Result<std::string, std::string> checked_external_target(std::string_view target) {
  const std::string_view trimmed = tavo_core::unicode::trim(target);
  if (allowed(trimmed)) return std::string(trimmed);
  return tavo_core::err(fmt::format("refused to open {}", target.substr(0, target.find(':'))));
}

tavo_core::Result<std::filesystem::path, std::string> checked_own_path(const std::string& path,
                                                                       const std::vector<std::filesystem::path>& roots) {
  const auto refused = [&] { return tavo_core::err(fmt::format("not found: {}", path)); };
  const std::filesystem::path given(path);
  if (path.empty() || !given.is_absolute()) return refused();
  for (const auto& step : given) {
    if (step == "." || step == "..") return refused();
  }
  std::error_code ec;
  const auto real = std::filesystem::canonical(given, ec);
  if (ec) return refused();
  for (const auto& root : roots) {
    if (root.empty()) continue;
    const auto real_root = std::filesystem::weakly_canonical(root, ec);
    if (ec) continue;
    if (inside(real, real_root)) return real;
  }
  return refused();
}

}  // namespace tavo_app::surface::outside
