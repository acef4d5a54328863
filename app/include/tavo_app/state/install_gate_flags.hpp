#pragma once
// The flags of the gate between an update install and the running-timer bookkeeping
// (orchestrator/install_gate.hpp says what the gate refuses); the application state keeps
// them behind their own lock.

namespace tavo_app::state {

struct InstallGateFlags {
  bool installing = false;        // an install has been claimed
  bool heartbeat_frozen = false;  // a wake-up during the install wrote checkpoints that must stay
};

}  // namespace tavo_app::state
