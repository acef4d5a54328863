#include "tavo_app/updater/check_update.hpp"

namespace tavo_app::services::updater {

tavo_core::Result<std::optional<norr_plugin_updater::Update>, std::string> check_update(
    const norr_plugin_updater::UpdaterState& state, const norr_plugin_updater::AppFacts& app,
    std::function<void()> teardown, const std::atomic<bool>* cancelled) {
  auto builder = norr_plugin_updater::updater_builder(state, app);
  // The installation hands over after the orchestrator's teardown, not the shell's clean-up.
  builder.on_before_exit =
      teardown ? std::make_shared<const std::function<void()>>(std::move(teardown)) : norr_plugin_updater::BeforeExit{};
  auto updater = std::move(builder).build();
  if (!updater) return tavo_core::err(updater.error().text());
  auto found = updater->check(cancelled);
  if (!found) return tavo_core::err(found.error().text());
  return std::move(*found);
}

}  // namespace tavo_app::services::updater
