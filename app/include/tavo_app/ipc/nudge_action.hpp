#pragma once
// The answers a nudge window offers, as the page sends them and the nudge code carries them out.

#include <cstdint>

namespace tavo_app::orchestrator::nudge {

enum class NudgeAction : std::uint8_t { track, later, muteToday, review, bookActive, bookWallclock, discard, close, timeout };

}  // namespace tavo_app::orchestrator::nudge
