#pragma once
// The prompts part of the application state: the recovery and idle-recovery prompts, the
// offered nudge, whether a nudge check runs, and the start of the untracked stretch the nudges
// and a backdated timer start read. Reached through AppState::lock_prompts.

#include <optional>
#include <string>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/persisted/ai_session_record.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_storage/timers.hpp"

namespace tavo_app::state {

// Timers found left running after an unclean end, awaiting the user's choice.
struct PendingRecovery {
  std::string id;  // a fresh lower-case version-4 UUID each time the prompt changes
  std::vector<tavo_storage::RecoveryOrphan> orphans;
};

// The timers capped after the user came back from idle time, awaiting the user's choice.
struct PendingIdleRecovery {
  std::string id;
  std::vector<tavo_storage::IdleRecoveryItem> items;
  tavo_core::Instant idle_start;
};

// The nudge on offer, as far as the orchestration reads it.
struct OfferedNudge {
  std::string id;
  std::string kind;  // "aiSession" for the review of a finished AI agent session
  std::optional<ipc::NudgeRequest> request{};  // what the windows show, as the nudge logic made it
  // The finished AI agent session an "aiSession" nudge asks about.
  std::optional<orchestrator::nudge::AiSessionRecord> ai_session{};
};

// All optional fields empty and all flags false at start.
struct PromptsPart {
  std::optional<PendingRecovery> recovery;
  std::optional<PendingIdleRecovery> idle_recovery;
  std::optional<OfferedNudge> nudge;
  bool nudge_check_running = false;
  std::optional<tavo_core::Instant> untracked_since;
};

}  // namespace tavo_app::state
