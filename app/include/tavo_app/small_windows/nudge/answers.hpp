#pragma once
// The user's answers to the pending nudge (the command `nudge_act`), and the review nudge of a
// finished AI agent session that agent tracking raises. An answer takes the pending nudge out
// under the prompts' lock before it acts, so each nudge is answered at most once; an answer for
// another id is stale and changes nothing.
//
// Threads: answers on the blocking pool; the AI session nudge on agent tracking's task. Never
// the shell's main thread (the day review waits for the window work there).

#include <memory>
#include <string>
#include <string_view>

#include "tavo_app/small_windows/nudge/action_handler.hpp"
#include "tavo_app/persisted/ai_session_record.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
struct OfferedNudge;
}

namespace tavo_app::orchestrator::nudge {

class NudgeHost;

using AnswerResult = tavo_core::Result<void, std::string>;

// Carries out the action on the pending nudge of that id; a failure is one text in the
// interface language (the timer start's, or the store's when booking or discarding).
AnswerResult answer_nudge(const state::AppState& state, NudgeHost& host, std::string_view nudge_id,
                          NudgeAction action);

// Starts the suggested project's timer at the nudge's untracked start; the working-since mark
// is cleared first whatever follows.
AnswerResult track_from_nudge(const state::AppState& state, const state::OfferedNudge& nudge);
// The main window at the day review, else the panel; only while the window surfaces exist.
void open_day_review(const state::AppState& state, NudgeHost& host);
// Ends the session's entry at its start plus the active minutes, unless the wall-clock length
// is to stay. A read or write failure of the store fails the answer, so the review stays open.
AnswerResult book_ai_session(const state::AppState& state, const state::OfferedNudge& nudge, bool keep_wallclock);
// Deletes the session's entry (an invoiced one is refused by the store).
AnswerResult discard_ai_session(const state::AppState& state, const state::OfferedNudge& nudge);
// No nudge until the local midnight that ends today's local date.
void mute_for_today(const state::AppState& state);
// No nudge for the snooze minutes (at least 1); the application the nudge named counts one
// more ignored nudge, and is suppressed from its third on.
void snooze(const state::AppState& state, const state::OfferedNudge& nudge);

// Remembers the session as an open review and makes its nudge the pending one, replacing any
// other; whatever the nudge settings, snoozes, timers or panel.
void nudge_ai_session(const state::AppState& state, const AiSessionRecord& record);
// Agent tracking's way in: its task holds the state weakly, and nothing happens once the state
// is gone.
void show_session_nudge(const std::weak_ptr<state::AppState>& state, const AiSessionRecord& record);

}  // namespace tavo_app::orchestrator::nudge
