#pragma once
// Three small parts of state.json: an idle recovery put off until later, which AI coding
// tools have their sessions tracked, and the step the first-run guide has reached.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/settings/enums.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/lenient_tree.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {

using tavo_core::Instant;
using tavo_core::lenient::DecodeError;
using tavo_core::lenient::Tree;

// "deferredIdleRecovery": both members are required.
struct DeferredIdleRecovery {
  Instant idle_start;                  // "idleStart"
  std::vector<std::string> entry_ids;  // "entryIds", time entry ids

  static tavo_core::Result<DeferredIdleRecovery, DecodeError> decode_strict(const Tree& tree);
  friend bool operator==(const DeferredIdleRecovery&, const DeferredIdleRecovery&) = default;
};

// "agentTrackingEnabled": one flag per tool, false when missing.
struct AgentTrackingFlags {
  bool claude = false;
  bool codex = false;
  bool antigravity = false;

  static tavo_core::Result<AgentTrackingFlags, DecodeError> decode_strict(const Tree& tree);
  friend bool operator==(const AgentTrackingFlags&, const AgentTrackingFlags&) = default;
};

enum class OnboardingPhase { quick_track, nudge, timeline, drag, tray_hint, setup };

void to_json(nlohmann::ordered_json& out, const DeferredIdleRecovery& value);
void to_json(nlohmann::ordered_json& out, const AgentTrackingFlags& value);

}  // namespace tavo_app::state

namespace tavo_app {
template <>
struct EnumTexts<state::OnboardingPhase> {
  static constexpr std::string_view name = "OnboardingPhase";
  static constexpr std::array<std::string_view, 6> texts = {"quickTrack", "nudge", "timeline", "drag", "trayHint", "setup"};
};
}  // namespace tavo_app
