#pragma once
// The in-app updater's work on the application state: the background check loop and the
// bodies of the update commands (check, download with progress events to every window,
// install behind the install gate). The bodies block on the network, the store and the
// installation: run them on the blocking pool, never on the main thread or an async thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavo_app/ipc/results.hpp"
#include "tavo_app/updater/check_loop.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::services::updater::in_app {

// Where the loop's wake-ups run: `after` runs the task once the delay has passed, `blocking`
// on a thread that may wait on the network. The program's runtime, or a test's own.
struct LoopScheduler {
  std::function<void(std::chrono::milliseconds, std::function<void()>)> after;
  std::function<void(std::function<void()>)> blocking;
  std::chrono::milliseconds interval{60'000};
};

// Wakes every interval with `wake` on the blocking side until it answers false.
void check_loop(std::shared_ptr<CheckLoopHost> host, LoopSchedule schedule, LoopScheduler scheduler);

// The loop's host on the application state, held weakly; its clock is the state's.
std::shared_ptr<CheckLoopHost> state_loop_host(const std::shared_ptr<state::AppState>& state);

// check_for_updates: the outcome, or the check's error text.
tavo_core::Result<ipc::UpdateCheck, std::string> check_for_updates(const state::AppState& state);

// download_update: the staged version, or the notice or error text. Progress goes to every
// window as "zarvo://update-progress".
tavo_core::Result<std::string, std::string> download_update(const state::AppState& state);

// install_update: behind the install gate, the staged release installed (the process is
// replaced when it succeeds); the notice or error text, with the gate released and held-back
// timers re-checked, otherwise.
tavo_core::Result<void, std::string> install_update(const state::AppState& state,
                                                    const std::vector<std::string>& confirmed_timer_ids);

}  // namespace tavo_app::services::updater::in_app

namespace tavo_app::updater {

// Starts the background update check on the state's runtime: the first wake-up 60 s from now,
// then every 60 s, each on the blocking pool, for as long as the state lives. Returns at once;
// any thread. Nothing without a runtime.
void start_service(const std::shared_ptr<state::AppState>& state);

}  // namespace tavo_app::updater
