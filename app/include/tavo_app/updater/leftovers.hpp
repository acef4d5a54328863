#pragma once
// Start-up's part of the updater: the copy of the old program that an installation kept
// beside the program file (".<name>.previous") is removed, on the blocking pool.

#include <memory>

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::updater {

// Any thread; the removal runs later on the state's runtime (nothing without one).
void remove_update_leftovers(const std::shared_ptr<state::AppState>& state);

}  // namespace tavo_app::updater
