#pragma once
// Finding the AI command-line tools (claude, codex) by name or path: the usual install folders
// of such tools first, then the folders of PATH. Computed anew on every call; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo_ai::cli {

// ~/.local/bin, ~/.claude/local, then $APPDATA/npm, four folders under $LOCALAPPDATA and two
// under $ProgramFiles where those are set, then ~/scoop/shims and ~/.bun/bin; listed whether
// they exist or not. The home folders drop out when no home folder is known.
std::vector<std::filesystem::path> install_dirs();

// The paths to try for the name in the folder: the name itself.
std::vector<std::filesystem::path> candidate_files(const std::filesystem::path& folder, std::string_view name);

// Whether the path names a regular file (links followed) that this user may execute.
bool is_regular_file(const std::filesystem::path& path);

// A name with a "/" is a path, taken only when it is such a file; a bare name is looked for in
// the install folders and then in PATH (empty entries, which would mean the current folder,
// skipped). The name is trimmed first; an empty name finds nothing.
std::optional<std::filesystem::path> find_executable(std::string_view name);

struct Launch {
  std::filesystem::path program;
  std::vector<std::string> leading_args;
  friend bool operator==(const Launch&, const Launch&) = default;
};

// The program to start for a found executable. An npm-installed tool is a script with its own
// "#!" line here, which starts as it is: the path unchanged, no leading arguments.
Launch resolve_npm_shim(const std::filesystem::path& executable);

// The PATH of the child processes: the install folders, then this process's PATH entries,
// joined at ":". A folder holding ":" cannot be written so; then PATH as it is ("" unset).
std::string child_path_value();

}  // namespace zarvo_ai::cli
