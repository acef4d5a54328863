#pragma once
// Pieces the timer operations share.

#include <optional>
#include <string_view>

#include "tavo_app/orchestrator/install_gate.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator::timers::detail {

// The stop instant never later than the cap of a sleep during an install (the checkpoint) or
// of a deferred idle recovery (the later of start and idle start). The gate is held.
tavo_core::Instant cap_stop_instant(const state::AppState& state, const GateFlags& gate,
                                    const tavo_core::TimeEntry& entry, tavo_core::Instant stop);

}  // namespace tavo_app::orchestrator::timers::detail
