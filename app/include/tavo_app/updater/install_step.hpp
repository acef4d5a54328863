#pragma once
// The in-app install step over the staged release: refused while nothing is Ready, while the
// main window or the panel holds an unsaved draft, or while a running timer was not confirmed
// by the user; else the release is installed, which ends the process when it succeeds. The
// slot stays locked for the whole step and a failed installation leaves the release staged.
// Blocks the calling thread (the store read, the installation): never the main thread.

#include <functional>
#include <string>
#include <vector>

#include "norr_plugin_updater/updater.hpp"
#include "tavo_app/updater/available_update.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"
#include "zarvo_support/update_stage.hpp"

namespace tavo_app::services::updater::in_app {

using PendingUpdate = zarvo_support::update_stage::PendingUpdate<norr_plugin_updater::Update>;

// The one slot of the process.
PendingUpdate& pending_update();

struct InstallStepInputs {
  bool main_dirty = false;
  bool panel_dirty = false;
  std::function<tavo_core::Result<std::vector<tavo_core::TimeEntry>, std::string>()> running_entries;
  std::vector<std::string> confirmed_timer_ids;
  // The notice's text in the UI language.
  std::function<std::string(std::string_view key)> translate;
  // Update::install in the program; tests replace it.
  std::function<tavo_core::Result<void, norr_plugin_updater::UpdaterError>(const norr_plugin_updater::Update&,
                                                                            std::string_view package)>
      install;
};

// NothingDownloaded when no release is Ready; the notice or error text when refused or failed.
tavo_app::updater::InstallStepResult install_staged_update(PendingUpdate& slot, const InstallStepInputs& inputs);

}  // namespace tavo_app::services::updater::in_app
