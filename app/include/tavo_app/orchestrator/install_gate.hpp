#pragma once
// The one process-wide gate between an update install and the running-timer bookkeeping: it
// refuses a second install or one while a recovery question is open, refuses to make timers
// start or run again while an install runs, and protects entries whose recovery waits for the
// restart. Lock order: the gate before the application state's main lock.

#include <mutex>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator {

struct GateFlags {
  bool installing = false;        // an install has been claimed
  bool heartbeat_frozen = false;  // a wake-up during the install wrote checkpoints that must stay
};

class InstallGate {
 public:
  // The gate held, with its flags.
  class Lock {
   public:
    GateFlags* operator->() const { return flags_; }
    GateFlags& operator*() const { return *flags_; }

   private:
    friend class InstallGate;
    Lock(std::unique_lock<std::mutex> lock, GateFlags* flags) : lock_(std::move(lock)), flags_(flags) {}
    std::unique_lock<std::mutex> lock_;
    GateFlags* flags_;
  };

  Lock lock() { return Lock(std::unique_lock(mutex_), &flags_); }

 private:
  std::mutex mutex_;
  GateFlags flags_;
};

// The process's gate (INSTALL_GATE).
InstallGate& install_gate();

// A successful claim of an install; holds no lock.
struct InstallClaim {
  InstallGate* gate = nullptr;
};

inline constexpr std::string_view kInstallRunningKey = "settings.general.updates.notice.installRunning";
inline constexpr std::string_view kFinishRecoveryKey = "settings.general.updates.notice.finishRecovery";

// Refused with the installRunning text while an install runs, with the finishRecovery text
// while a recovery or idle-recovery question is open; otherwise `installing` is set.
tavo_core::Result<InstallClaim, std::string> begin_update_install(const state::AppState& state);

// The gate held while an entry changes. Refused with the installRunning text for a running
// entry after a sleep during an install, or one listed in the deferred idle recovery; with the
// store error's text when the entry cannot be read.
using EntryGuard = InstallGate::Lock;
tavo_core::Result<EntryGuard, std::string> acquire_entry_guard(const state::AppState& state,
                                                               std::string_view entry_id);

}  // namespace tavo_app::orchestrator
