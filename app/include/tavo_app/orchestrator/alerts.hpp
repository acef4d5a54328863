#pragma once
// The alert channel: how the native side informs the user of what the snapshot alone does not
// carry (failed timer operations, an unreadable store, timers left running, idle time) and how
// it asks before it writes on someone else's behalf (a link, an AI assistant's action).
// Alerts go to native dialogs, or, with TAVO_ALERTS=webview, to the panel page as
// "tavo://alert"; short notices go to the panel page as "tavo://toast".
//
// Threads: every operation may be called from any thread and returns at once; dialog answers
// arrive on a thread of the dialog service, never on the GTK main thread. The recovery answers
// go on to apply_recovery_choice and apply_idle_recovery_choice.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}
namespace tavo_app::ipc {
enum class ToastKind : std::uint8_t;
}

namespace tavo_app::orchestrator::alerts {

// The answer to a question that guards a write on someone else's behalf.
enum class QuestionChoice : std::uint8_t { allow, decline };
// Called exactly once with the answer, on another thread than the asker's (or at once on the
// asker's thread when the question cannot be shown).
using QuestionAnswer = std::function<void(QuestionChoice)>;

class Alerts {
 public:
  virtual ~Alerts() = default;
  // The failure text of the key filled with the argument, under "timer.error.title"; closing
  // it clears the last error.
  virtual void show_timer_error(const state::AppState& state, std::string_view key, std::string_view argument) = 0;
  // Informs the user: the title key and the message key with its already rendered arguments.
  virtual void show_message(const state::AppState& state, std::string_view title_key, std::string_view message_key,
                            std::vector<std::string> args) = 0;
  // Asks the pending recovery question, if any.
  virtual void ask_timer_recovery(const state::AppState& state) = 0;
  // Asks the pending idle-recovery question, if any.
  virtual void ask_idle_recovery(const state::AppState& state) = 0;
  // Removes the queued web-view alerts of the prompt.
  virtual void withdraw_queued(std::string_view prompt_id) = 0;
  // Asks a yes-or-no question (texts already translated); only the allow button allows.
  virtual void ask_question(const state::AppState& state, std::string title, std::string message,
                            std::string allow_label, std::string decline_label, QuestionAnswer on_answer) = 0;
  // One "tavo://toast" to the panel page, not queued: a page that is not loaded misses it.
  // The shell's error when the event could not be sent.
  virtual tavo_core::Result<void, std::string> emit_panel_toast(const state::AppState& state, ipc::ToastKind kind,
                                                                std::string_view key,
                                                                std::vector<std::string> args) = 0;
  // The panel page reported ready (the page's `panel_ready` command): queued alerts go to it.
  virtual void panel_page_ready() {}
  // At shutdown: alerts still waiting for the panel page are logged as dropped, and so is
  // every alert queued after it. A channel without a queue has nothing to do.
  virtual void shut_down() {}
};

}  // namespace tavo_app::orchestrator::alerts
