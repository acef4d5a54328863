#pragma once
// Pieces the timer operations share.

#include <optional>
#include <string_view>
#include <utility>

#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/orchestrator/install_gate.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/records.hpp"

namespace tavo_app::orchestrator::timers::detail {

// The stop instant never later than the cap of a sleep during an install (the checkpoint) or
// of a deferred idle recovery (the later of start and idle start). The gate is held.
tavo_core::Instant cap_stop_instant(const state::AppState& state, const GateFlags& gate,
                                    const tavo_core::TimeEntry& entry, tavo_core::Instant stop);

// After a batch of timer writes: its change records to the webhooks, its first failure to the
// user, and a snapshot with data changed.
void publish_outcome(const state::AppState& state, const TimerOutcome& outcome);

// The pending prompt when its id is the given one, taken out of its slot; else none.
template <class Prompt>
std::optional<Prompt> take_if_id(std::optional<Prompt>& pending, std::string_view id) {
  if (!pending || pending->id != id) return std::nullopt;
  return std::exchange(pending, std::nullopt);
}

// The answer to a recovery or idle-recovery prompt. An answer that makes timers run again holds
// the install gate throughout and is refused while an update installs. `take` hands over the
// pending prompt when its id is the answered one (the prompts' lock held only for that); without
// it the answer is stale and changes nothing. Otherwise the page's queued copy of the question
// is withdrawn, `resolve` applies the answer to the prompt, and its outcome is published.
template <class Take, class Resolve>
TimerResult<void> answer_prompt(const state::AppState& state, std::string_view kind, std::string_view prompt_id,
                                bool runs_timers_again, Take take, Resolve resolve) {
  std::optional<EntryGuard> gate;
  if (runs_timers_again) {
    gate.emplace(state.install_gate().lock());
    if ((*gate)->installing) return tavo_core::err(state.translate_with_args(kInstallRunningKey));
  }
  auto prompt = take();
  if (!prompt) {
    tavo_core::log::info(kLogTarget, "stale {} answer ignored ({})", kind, prompt_id);
    return {};
  }
  state.host().alerts->withdraw_queued(prompt->id);
  publish_outcome(state, resolve(*prompt));
  return {};
}

}  // namespace tavo_app::orchestrator::timers::detail
