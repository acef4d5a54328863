#pragma once
// The updater plugin's state, made once at its set-up from the decoded configuration and the
// settings the application registered it with, and the factory that makes a fresh updater
// builder from it for every check. The state never changes after the set-up: any thread reads
// it without a lock.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "norr_plugin_updater/config.hpp"
#include "norr_plugin_updater/headers.hpp"
#include "norr_plugin_updater/updater.hpp"
#include "tavo_core/semver.hpp"

namespace norr_plugin_updater {

// What the application may give when it registers the plugin; this application gives nothing.
struct UpdaterPluginBuilder {
  Headers headers;
  std::vector<std::string> installer_args;  // appended to the configured ones, when `windows` is set
  std::optional<std::string> pubkey;        // replaces the configured key
  std::optional<std::string> target;
  SharedComparator version_comparator;
};

struct UpdaterState {
  Headers headers;
  Config config;
  std::optional<std::string> target;
  SharedComparator version_comparator;
};

UpdaterState set_up_state(Config config, const UpdaterPluginBuilder& builder);

// Any difference of major, minor, patch, pre-release or build metadata is an update, so an
// older release counts too.
bool downgrade_comparator(const tavo_core::SemVer& current, const RemoteRelease& release);

// What a builder takes from the application and its process.
struct AppFacts {
  std::string name;
  tavo_core::SemVer version;
  std::vector<std::string> arguments;  // the process's command line, the program first
  BundleType bundle_type = BundleType::none;
  std::function<void()> clean_up_before_exit;  // the shell's clean-up before exit
  std::optional<std::filesystem::path> ca_file;  // trusted instead of the system's store (tests)
};

// A new builder: the state's configuration, headers, target and comparator (the downgrade one
// when `allowDowngrades` holds and none was given), the configured installer arguments, the
// process's arguments to relaunch with, and a before-exit hook running the shell's clean-up.
UpdaterBuilder updater_builder(const UpdaterState& state, const AppFacts& app);

}  // namespace norr_plugin_updater
