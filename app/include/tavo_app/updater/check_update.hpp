#pragma once
// The one update check of the in-app updater, shared by the background loop and the
// check_for_updates command: an updater made from the plugin's state with the application's
// own teardown as the before-exit hook, built and asked. Blocks its thread on the network:
// run it on the blocking pool; `cancelled` ends the transfer in flight.

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "norr_plugin_updater/plugin_state.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::services::updater {

// The newer release, nothing when up to date, or the updater error's display text.
tavo_core::Result<std::optional<norr_plugin_updater::Update>, std::string> check_update(
    const norr_plugin_updater::UpdaterState& state, const norr_plugin_updater::AppFacts& app,
    std::function<void()> teardown, const std::atomic<bool>* cancelled = nullptr);

}  // namespace tavo_app::services::updater
