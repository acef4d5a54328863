#pragma once
// A fresh home for every program a test starts, and for a test process that runs the toolkit
// or the web engine itself: HOME and the XDG data, cache, config, state and runtime folders
// all inside one new temporary folder, removed with it. Nothing reaches the real home.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tavo_testing/temp_dir.hpp"

namespace tavo_testing {

class FreshHome {
 public:
  FreshHome() {
    for (const auto& [name, path] : variables()) std::filesystem::create_directories(path);
    // The runtime folder must be the user's alone, as the base-directory rules ask.
    ::chmod(runtime_dir().c_str(), 0700);
  }

  const std::filesystem::path& home() const { return dir_.path(); }
  std::filesystem::path data_home() const { return home() / ".local" / "share"; }
  std::filesystem::path cache_home() const { return home() / ".cache"; }
  std::filesystem::path config_home() const { return home() / ".config"; }
  std::filesystem::path state_home() const { return home() / ".local" / "state"; }
  std::filesystem::path runtime_dir() const { return home() / "run"; }

  // The variables a started program gets, as names and values.
  std::vector<std::pair<std::string, std::filesystem::path>> variables() const {
    return {{"HOME", home()},
            {"XDG_DATA_HOME", data_home()},
            {"XDG_CACHE_HOME", cache_home()},
            {"XDG_CONFIG_HOME", config_home()},
            {"XDG_STATE_HOME", state_home()},
            {"XDG_RUNTIME_DIR", runtime_dir()}};
  }

  // Sets the variables in this process, for good: in a child before it starts the program,
  // or in a test process before the toolkit first reads them (GLib reads them once).
  void export_to_environment() const {
    for (const auto& [name, path] : variables()) ::setenv(name.c_str(), path.c_str(), 1);
  }

 private:
  TempDir dir_;
};

}  // namespace tavo_testing
