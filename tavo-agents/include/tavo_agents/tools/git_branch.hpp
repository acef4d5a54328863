#pragma once
// The git branch of an AI session's folder, for the session record. Any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace tavo_agents::tools {

// The checked-out branch of the work tree (a repository or a linked worktree) that holds the
// absolute folder; none for a relative folder, no work tree, a detached HEAD, or a branch name
// of more than 100 characters or with control or white-space characters.
std::optional<std::string> git_branch(const std::filesystem::path& folder);

}  // namespace tavo_agents::tools
