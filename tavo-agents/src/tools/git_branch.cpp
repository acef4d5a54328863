#include "tavo_agents/tools/git_branch.hpp"

#include <sys/stat.h>

#include <string_view>

#include "tavo_agents/tools/small_file.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_agents::tools {
namespace {

constexpr std::size_t kMaxBranchChars = 100;

bool has_entry(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool is_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::filesystem::path> work_tree_root(const std::filesystem::path& folder) {
  for (std::filesystem::path at = folder;; at = at.parent_path()) {
    if (has_entry(at / ".git")) return at;
    if (at == at.parent_path()) return std::nullopt;
  }
}

// The git folder a ".git" file points to with its "gitdir:" line (linked worktrees, submodules).
std::optional<std::filesystem::path> pointed_git_folder(const std::filesystem::path& root) {
  auto text = read_small_file(root / ".git");
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("gitdir:")) continue;
    const std::string_view target = tavo_core::unicode::trim(line.substr(7));
    if (target.empty()) continue;
    const std::filesystem::path path(target);
    const std::filesystem::path git_folder = path.is_absolute() ? path : root / path;
    if (!is_folder(git_folder)) return std::nullopt;
    return git_folder;
  }
  return std::nullopt;
}

// One code point of valid UTF-8 at the front of `text`, which it leaves behind.
char32_t take_code_point(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  text.remove_prefix(length);
  return c;
}

bool is_acceptable_branch(std::string_view name) {
  if (!tavo_core::unicode::is_valid_utf8(name)) return false;
  std::size_t chars = 0;
  while (!name.empty()) {
    const char32_t c = take_code_point(name);
    if (++chars > kMaxBranchChars) return false;
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F) || tavo_core::unicode::is_white_space(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> git_branch(const std::filesystem::path& folder) {
  if (!folder.is_absolute()) return std::nullopt;
  auto root = work_tree_root(folder);
  if (!root) return std::nullopt;
  std::optional<std::filesystem::path> git_folder;
  if (is_folder(*root / ".git")) git_folder = *root / ".git";
  else git_folder = pointed_git_folder(*root);
  if (!git_folder) return std::nullopt;

  auto head = read_small_file(*git_folder / "HEAD");
  if (!head) return std::nullopt;
  std::string_view text = *head;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  constexpr std::string_view kPrefix = "ref: refs/heads/";
  if (!text.starts_with(kPrefix) || text.size() == kPrefix.size()) return std::nullopt;
  const std::string_view branch = text.substr(kPrefix.size());
  if (!is_acceptable_branch(branch)) return std::nullopt;
  return std::string(branch);
}

}  // namespace tavo_agents::tools
