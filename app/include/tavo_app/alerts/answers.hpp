#pragma once
// Where each answered dialog goes on to, once the dialog has given back its hold on the panel
// and its answer has become a choice (the channel does both in one place for every dialog): the
// recovery and idle-recovery resolutions, the last-error display, the suite action's consent
// handle; the two link continuations are the link handler's own.
//
// Threads: the dialog service's answer thread, never the GTK main thread; a question that the
// webview presentation declines at once is answered on the asker's thread.

#include <memory>
#include <string>

#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/orchestrator/alerts.hpp"

namespace tavo_app::state {
class AppState;
}
namespace zarvo_graph::action_worker {
class PendingConfirmation;
}

namespace tavo_app::orchestrator::alerts {

// Logs "recovery prompt <id>: <choice>" and resolves the prompt; a failed resolution is logged
// as "resolve recovery: <text>" and leaves the prompt pending.
void on_recovery_answer(const state::AppState& state, const std::string& prompt_id, ipc::RecoveryChoice choice);

// Logs "idle prompt <id>: <choice>" and resolves the idle prompt; a failure is logged as
// "resolve idle recovery: <text>".
void on_idle_recovery_answer(const state::AppState& state, const std::string& prompt_id,
                             ipc::IdleRecoveryChoice choice);

// A message dialog closed: with `clears_last_error` (timer errors) the last error goes and a
// snapshot without the data-changed flag is asked for; a notice does nothing more.
void on_message_closed(const state::AppState& state, bool clears_last_error);

// Answers the consent handle, allowed only for allow, and drops it.
void on_consent_answer(zarvo_graph::action_worker::PendingConfirmation confirmation, QuestionChoice choice);

}  // namespace tavo_app::orchestrator::alerts
