#pragma once
// What the in-app updater knows of this process, made once by the start-up before the shell
// is built: the channel, the updater plugin's state (only where the plugin is registered), the
// application's facts for every updater builder, the available-update slot and the
// application's teardown for the hand-over. Every field but the slot is fixed after it is
// made; any thread reads it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "norr_plugin_updater/plugin_state.hpp"
#include "tavo_app/process/config.hpp"
#include "tavo_app/process/variant.hpp"
#include "tavo_app/updater/availability.hpp"
#include "tavo_app/updater/available_update.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::services::updater {

struct InAppUpdater {
  UpdateChannel channel = UpdateChannel::none;
  // The plugin's state; set exactly when the plugin is registered (the channel is inApp).
  std::shared_ptr<const norr_plugin_updater::UpdaterState> state;
  norr_plugin_updater::AppFacts app;
  // The once-only stop of the background services, run just before the program is replaced.
  std::function<void()> teardown;
  tavo_app::updater::AvailableUpdateSlot available;
};

// The start-up's test seam, read only in an automation build started with --automation and
// logged when used: a file whose JSON replaces the shipped updater section
// (TAVO_TEST_UPDATER), the bundle type (TAVO_TEST_BUNDLE_TYPE) and a CA trusted instead of the
// system's store (TAVO_TEST_CA_FILE).
struct UpdaterTestSeam {
  std::optional<std::string> section_file;
  std::optional<std::string> bundle_type;
  std::optional<std::string> ca_file;
};
UpdaterTestSeam updater_test_seam(bool automation);

// The configuration with the seam's section in place of the shipped one; the reader's or the
// JSON parser's text when the file cannot be used.
tavo_core::Result<context::ContextConfig, std::string> with_test_section(const context::ContextConfig& config,
                                                                         const UpdaterTestSeam& seam);

struct InAppUpdaterInputs {
  const context::ContextConfig* config = nullptr;  // the seam's section already in place
  variant::BuildVariant variant = variant::BuildVariant::normal;
  std::vector<std::string> arguments;  // the process's command line, the program first
  UpdaterTestSeam seam;
  std::function<void()> teardown;
};

// The channel by availability; the plugin's state when the configuration sets up an updater,
// the build is not the probe one and the section decodes (a section that does not decode is
// logged and leaves the updater unregistered, the channel notConfigured).
std::shared_ptr<InAppUpdater> make_in_app_updater(const InAppUpdaterInputs& inputs);

// The snapshot's update facts; the empty ones without an updater.
snapshot::UpdateFacts update_facts(const InAppUpdater* updater);

}  // namespace tavo_app::services::updater
