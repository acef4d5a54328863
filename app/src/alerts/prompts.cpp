#include <algorithm>

#include "alerts/panel_hold.hpp"
#include "tavo_app/alerts/answers.hpp"
#include "tavo_app/alerts/channel.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/prompts_part.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/locale.hpp"
#include "tavo_core/log.hpp"
#include "tavo_reports/locale_fmt.hpp"

namespace tavo_app::orchestrator::alerts {

using tavo_shell::dialog::DialogAnswer;
using tavo_shell::dialog::MessageDialog;
using tavo_shell::dialog::MessageKind;

template <class Choice>
void AlertChannel::ask_prompt(const state::AppState& state, std::string title, std::string message,
                              const Buttons<Choice>& buttons, Choice fallback,
                              std::function<void(const state::AppState&, Choice)> on_choice) {
  auto shell = options_.shell(state);
  hold_panel(*shell, +1);
  MessageDialog dialog = message_dialog(std::move(message));
  dialog.title = std::move(title);
  dialog.kind = MessageKind::warning;
  for (const auto& b : buttons) dialog.custom_buttons.push_back(b.label);
  shell->show_dialog(std::move(dialog), [shell, buttons, fallback, weak = state.weak_from_this(),
                                         on_choice = std::move(on_choice)](DialogAnswer answer) {
    const Choice choice = dialog_choice_from_result(answer, buttons, fallback);
    hold_panel(*shell, -1);
    auto st = weak.lock();
    if (!st) return;
    on_choice(*st, choice);
  });
}

std::string AlertChannel::local_time_text(const state::AppState& state, tavo_core::Instant instant) {
  const auto local = tavo_core::calc::calendar::to_local(state.services().calendar->read(), instant);
  const auto locale = tavo_core::locale::Locale::with_language(state.services().locale, state.ui_language());
  return tavo_reports::locale_fmt::format_time(tavo_reports::locale_fmt::resolve_locale(locale.tag), local,
                                               locale.uses_24_hour_clock);
}

void AlertChannel::ask_timer_recovery(const state::AppState& state) {
  std::optional<state::PendingRecovery> prompt;
  {
    auto inner = state.lock_prompts();
    prompt = inner->recovery;
  }
  if (!prompt) return;
  tavo_core::Instant earliest = state.clock().utc_now();
  if (!prompt->orphans.empty()) {
    earliest = std::min_element(prompt->orphans.begin(), prompt->orphans.end(), [](const auto& a, const auto& b) {
                 return a.start_time < b.start_time;
               })->start_time;
  }
  const std::string time_text = local_time_text(state, earliest);
  const std::size_t count = prompt->orphans.size();
  const bool multiple = count > 1;
  const std::string key = multiple ? "menu.recovery.messageMultiple" : "menu.recovery.message";
  std::vector<std::string> args =
      multiple ? std::vector<std::string>{std::to_string(count), time_text} : std::vector<std::string>{time_text};
  tavo_core::log::info(kLogTarget, "recovery prompt {} ({} orphan(s))", prompt->id, count);

  if (options_.webview()) {
    queue_for_panel(state, WebviewAlert{"menu.recovery.title", key, std::move(args), prompt->id,
                                        ipc::AlertKind::recovery});
    return;
  }
  using ipc::RecoveryChoice;
  const Buttons<RecoveryChoice> by_choice = {
      {{state.translate_with_args("menu.recovery.resume"), RecoveryChoice::resume},
       {state.translate_with_args("menu.recovery.stopAtHeartbeat"), RecoveryChoice::stopAtHeartbeat},
       {state.translate_with_args("menu.recovery.discard"), RecoveryChoice::discard}}};
  ask_prompt<RecoveryChoice>(
      state, state.translate_with_args("menu.recovery.title"), state.translate_with_args(key, args),
      order_buttons({0, 2, 1}, by_choice), RecoveryChoice::stopAtHeartbeat,
      [id = prompt->id](const state::AppState& st, RecoveryChoice choice) { on_recovery_answer(st, id, choice); });
}

void AlertChannel::ask_idle_recovery(const state::AppState& state) {
  std::optional<state::PendingIdleRecovery> prompt;
  {
    auto inner = state.lock_prompts();
    prompt = inner->idle_recovery;
  }
  if (!prompt) return;
  const std::string time_text = local_time_text(state, prompt->idle_start);
  // Worked out anew at each showing.
  const std::int64_t away_seconds = state.clock().utc_now().unix_seconds() - prompt->idle_start.unix_seconds();
  const std::int64_t minutes = std::max<std::int64_t>(1, away_seconds / 60);
  const std::size_t count = prompt->items.size();
  const bool multiple = count > 1;
  const std::string key = multiple ? "menu.idleRecovery.messageMultiple" : "menu.idleRecovery.message";
  std::vector<std::string> args = multiple ? std::vector<std::string>{std::to_string(count), time_text,
                                                                      std::to_string(minutes)}
                                           : std::vector<std::string>{time_text, std::to_string(minutes)};
  tavo_core::log::info(kLogTarget, "idle recovery prompt {} ({} item(s))", prompt->id, count);

  if (options_.webview()) {
    queue_for_panel(state, WebviewAlert{"menu.idleRecovery.title", key, std::move(args), prompt->id,
                                        ipc::AlertKind::idle_recovery});
    return;
  }
  using ipc::IdleRecoveryChoice;
  const Buttons<IdleRecoveryChoice> by_choice = {
      {{state.translate_with_args("menu.idleRecovery.asBreak"), IdleRecoveryChoice::asBreak},
       {state.translate_with_args("menu.idleRecovery.keep"), IdleRecoveryChoice::keep},
       {state.translate_with_args("menu.idleRecovery.discardStop"), IdleRecoveryChoice::discardStop}}};
  ask_prompt<IdleRecoveryChoice>(
      state, state.translate_with_args("menu.idleRecovery.title"), state.translate_with_args(key, args),
      order_buttons({0, 2, 1}, by_choice), IdleRecoveryChoice::asBreak,
      [id = prompt->id](const state::AppState& st, IdleRecoveryChoice choice) {
        on_idle_recovery_answer(st, id, choice);
      });
}

}  // namespace tavo_app::orchestrator::alerts
