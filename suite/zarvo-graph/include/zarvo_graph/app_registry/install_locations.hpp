#pragma once
// Where the suite's applications are usually installed, so the registry can tell whether a
// sibling application is present even when it has never run.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph::app_registry {

struct InstallEnvironment {
  std::optional<std::filesystem::path> home;            // HOME, else USERPROFILE (non-empty)
  std::optional<std::filesystem::path> local_app_data;  // LOCALAPPDATA (non-empty)
  std::optional<std::filesystem::path> program_files;   // ProgramFiles (non-empty)
  std::string os;  // the build's operating system: "windows", "macos", "linux", ...
};

// Reads the environment anew on every call.
InstallEnvironment install_environment();

// The usual install paths of the application on the environment's operating system, in the
// order they are tried; empty for Core.
std::vector<std::filesystem::path> install_locations(SuiteApp app, const InstallEnvironment& env);

}  // namespace zarvo_graph::app_registry
