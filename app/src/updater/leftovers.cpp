#include "tavo_app/updater/leftovers.hpp"

#include "norr_plugin_updater/updater.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/state/app_state.hpp"

namespace tavo_app::updater {

void remove_update_leftovers(const std::shared_ptr<state::AppState>& state) {
  const auto runtime = state ? state->host().runtime.lock() : nullptr;
  if (!runtime) return;
  runtime->spawn_ordered([] {
    if (const auto program = norr_plugin_updater::running_program_path()) {
      norr_plugin_updater::remove_previous_program(*program);
    }
  });
}

}  // namespace tavo_app::updater
