#pragma once
// The gate between an update install and the running-timer bookkeeping, kept in the
// application state (AppState::install_gate): it refuses a second install or one while a
// recovery question is open, refuses to make timers start or run again while an install
// runs, and protects entries whose recovery waits for the restart. Lock order: the gate
// before any part of the application state. Any thread.

#include <string>
#include <string_view>

#include "tavo_app/state/install_gate_flags.hpp"
#include "tavo_core/guarded.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator {

using GateFlags = state::InstallGateFlags;

// A successful claim of an install; holds no lock.
struct InstallClaim {
  tavo_core::Guarded<GateFlags>* gate = nullptr;
};

inline constexpr std::string_view kInstallRunningKey = "settings.general.updates.notice.installRunning";
inline constexpr std::string_view kFinishRecoveryKey = "settings.general.updates.notice.finishRecovery";

// Refused with the installRunning text while an install runs, with the finishRecovery text
// while a recovery or idle-recovery question is open; otherwise `installing` is set.
tavo_core::Result<InstallClaim, std::string> begin_update_install(const state::AppState& state);

// The gate held while an entry changes. Refused with the installRunning text for a running
// entry after a sleep during an install, or one listed in the deferred idle recovery; with the
// store error's text when the entry cannot be read.
using EntryGuard = tavo_core::Guarded<GateFlags>::Access;
tavo_core::Result<EntryGuard, std::string> acquire_entry_guard(const state::AppState& state,
                                                               std::string_view entry_id);

}  // namespace tavo_app::orchestrator
