#pragma once
// The suite container: the one folder per user that all suite applications share, and the
// fixed locations inside it. Resolved anew on every call, so a change of
// ZARVO_CONTAINER_DIR takes effect at the next resolution.

#include <filesystem>
#include <optional>
#include <string_view>

#include "zarvo_graph/error.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph::core_store {

// ZARVO_CONTAINER_DIR when set and not empty (used unchanged), else the default folder;
// ContainerUnavailable when there is neither.
GraphResult<std::filesystem::path> container_dir();
// $XDG_DATA_HOME/zarvo, or ~/.local/share/zarvo when XDG_DATA_HOME is unset, empty or not
// absolute; nothing without a home folder.
std::optional<std::filesystem::path> default_container_dir();
// Whether dir names the default folder, comparing component by component (repeated and
// trailing separators and "." components are ignored, ".." is kept, bytes compare exactly).
bool is_default_container_dir(const std::filesystem::path& dir);
// Creates the folder with its parents unless it (or what a link leads to) is a directory
// already. Io with the operating-system error otherwise (already-exists for a file or a
// dangling link).
GraphStatus ensure_container_dir(const std::filesystem::path& dir);

std::filesystem::path runtime_dir(const std::filesystem::path& container);
std::filesystem::path cursors_dir(const std::filesystem::path& container);
std::filesystem::path ai_sessions_dir(const std::filesystem::path& container);
std::filesystem::path core_db_path(const std::filesystem::path& container);
// "<container>/<app_id>.projection.sqlite".
std::filesystem::path projection_db_path(const std::filesystem::path& container, std::string_view app_id);
std::filesystem::path projection_db_path(const std::filesystem::path& container, SuiteApp app);

}  // namespace zarvo_graph::core_store
