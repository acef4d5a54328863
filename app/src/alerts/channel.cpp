#include "tavo_app/alerts/channel.hpp"

#include <cstdlib>

#include "tavo_app/ipc/results.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/alerts/answers.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_core/log.hpp"
#include "alerts/panel_hold.hpp"

namespace tavo_app::orchestrator::alerts {

void hold_panel(AlertShell& shell, std::int32_t amount) {
  if (!shell.surfaces_exist()) return;
  surface::PanelEvent event;
  event.kind = surface::PanelEvent::Kind::Modal;
  event.amount = amount;
  shell.dispatch_panel(event);
}

namespace {

using tavo_shell::dialog::DialogAnswer;
using tavo_shell::dialog::MessageDialog;
using tavo_shell::dialog::MessageKind;

void log_dropped(const WebviewAlert& alert) {
  tavo_core::log::warn(kLogTarget, "alert dropped at shutdown: {} / {}", alert.title_key, alert.message_key);
}

}  // namespace

std::string alert_event_args(const WebviewAlert& alert) {
  return ipc::result_text(ipc::AlertPayload{alert.kind, alert.title_key, alert.message_key, alert.args, alert.prompt_id});
}

std::string toast_event_args(ipc::ToastKind kind, std::string_view key, const std::vector<std::string>& args) {
  return ipc::result_text(ipc::ToastPayload{kind, std::string(key), args});
}

bool webview_presentation(const char* value) { return value != nullptr && std::string_view(value) == "webview"; }

bool webview_presentation() { return webview_presentation(std::getenv("TAVO_ALERTS")); }

void AlertQueue::enqueue(WebviewAlert alert) {
  std::lock_guard lock(mutex_);
  if (alert.prompt_id) std::erase_if(alerts_, [&](const WebviewAlert& a) { return a.prompt_id == alert.prompt_id; });
  alerts_.push_back(std::move(alert));
}

void AlertQueue::withdraw(std::string_view prompt_id) {
  std::lock_guard lock(mutex_);
  std::erase_if(alerts_, [&](const WebviewAlert& a) { return a.prompt_id && *a.prompt_id == prompt_id; });
}

std::vector<WebviewAlert> AlertQueue::take_all() {
  std::lock_guard lock(mutex_);
  return std::exchange(alerts_, {});
}

std::vector<WebviewAlert> AlertQueue::copy() const {
  std::lock_guard lock(mutex_);
  return alerts_;
}

MessageDialog message_dialog(std::string message) {
  MessageDialog dialog;
  dialog.message = std::move(message);
  return dialog;
}

std::shared_ptr<AlertChannel> AlertChannel::create(ChannelOptions options) {
  return std::make_shared<AlertChannel>(std::move(options));
}

void AlertChannel::queue_for_panel(const state::AppState& state, WebviewAlert alert) {
  {
    std::lock_guard lock(wake_mutex_);
    if (stopped_) {
      log_dropped(alert);
      return;
    }
    // Under the wake lock, so that shut_down either sees this alert in the queue or the
    // alert sees the channel stopped.
    queue_.enqueue(std::move(alert));
  }
  auto shell = options_.shell(state);
  if (shell->surfaces_exist()) {
    surface::PanelEvent show;
    show.kind = surface::PanelEvent::Kind::Ensure;
    shell->dispatch_panel(show);
  }
  {
    std::lock_guard lock(wake_mutex_);
    if (stopped_) return;  // shut_down logged what was queued
    shell_ = std::move(shell);
    if (!wait_ends_) wait_ends_ = std::chrono::steady_clock::now() + options_.delivery_wait;
    if (!deliverer_.joinable()) {
      auto started = tavo_core::NamedThread::start("tavo-alerts", [this] { run_delivery(); });
      if (!started) {
        tavo_core::log::error(kLogTarget, "alert delivery thread: {}", started.error());
        return;
      }
      deliverer_ = std::move(*started);
    }
  }
  wake_delivery();
}

void AlertChannel::wake_delivery() {
  {
    std::lock_guard lock(wake_mutex_);
    ++wakes_;
  }
  wake_.notify_all();
}

void AlertChannel::run_delivery() {
  std::unique_lock lock(wake_mutex_);
  std::uint64_t seen = 0;
  for (;;) {
    const auto woken = [&] { return stopped_ || wakes_ != seen; };
    if (wait_ends_) {
      wake_.wait_until(lock, *wait_ends_, woken);
    } else {
      wake_.wait(lock, woken);
    }
    if (stopped_) return;  // shut_down logs what is left
    seen = wakes_;
    const bool outwaited = wait_ends_ && std::chrono::steady_clock::now() >= *wait_ends_;
    bool ready = false;
    {
      const auto shell = shell_;
      lock.unlock();
      // The shell is asked and the page is sent to without the lock.
      ready = shell && shell->surfaces_exist() && shell->panel_page_ready();
      if (ready) {
        for (const auto& alert : queue_.take_all()) {
          if (auto sent = shell->emit_to_panel(kAlertEvent, alert_event_args(alert)); !sent)
            tavo_core::log::warn(kLogTarget, "alert emit failed: {}", sent.error());
        }
      } else if (outwaited) {
        // It stays queued: the page's ready report sends it.
        tavo_core::log::warn(kLogTarget, "panel page not ready — alert stays queued");
      }
    }
    lock.lock();
    if (ready || outwaited) wait_ends_.reset();
  }
}

void AlertChannel::panel_page_ready() { wake_delivery(); }

void AlertChannel::withdraw_queued(std::string_view prompt_id) { queue_.withdraw(prompt_id); }

void AlertChannel::shut_down() {
  std::shared_ptr<AlertShell> shell;
  {
    std::lock_guard lock(wake_mutex_);
    stopped_ = true;
    // The shell may reach the state, which holds this channel.
    shell = std::move(shell_);
  }
  wake_.notify_all();
  deliverer_.join();
  for (const auto& alert : queue_.take_all()) log_dropped(alert);
}

AlertChannel::~AlertChannel() { shut_down(); }

void AlertChannel::show_native_message(const state::AppState& state, std::string title, std::string message,
                                       MessageKind kind, bool clears_last_error) {
  auto shell = options_.shell(state);
  hold_panel(*shell, +1);
  MessageDialog dialog = message_dialog(std::move(message));
  dialog.title = std::move(title);
  dialog.kind = kind;
  dialog.ok_label = state.translate_with_args("common.ok");
  shell->show_dialog(std::move(dialog), [shell, weak = state.weak_from_this(), clears_last_error](DialogAnswer) {
    hold_panel(*shell, -1);
    if (auto st = weak.lock()) on_message_closed(*st, clears_last_error);
  });
}

void AlertChannel::show_message(const state::AppState& state, std::string_view title_key, std::string_view message_key,
                                std::vector<std::string> args) {
  if (options_.webview()) {
    queue_for_panel(state, WebviewAlert{std::string(title_key), std::string(message_key), std::move(args),
                                        std::nullopt, ipc::AlertKind::info});
    return;
  }
  show_native_message(state, state.translate_with_args(title_key), state.translate_with_args(message_key, args),
                      MessageKind::info, false);
}

void AlertChannel::show_timer_error(const state::AppState& state, std::string_view key, std::string_view argument) {
  if (options_.webview()) {
    queue_for_panel(state, WebviewAlert{"timer.error.title", std::string(key), {std::string(argument)},
                                        std::nullopt, ipc::AlertKind::error});
    return;
  }
  show_native_message(state, state.translate_with_args("timer.error.title"),
                      state.translate_with_args(key, {std::string(argument)}), MessageKind::warning, true);
}

void AlertChannel::ask_question(const state::AppState& state, std::string title, std::string message,
                                std::string allow_label, std::string decline_label, QuestionAnswer on_answer) {
  if (options_.webview()) {
    tavo_core::log::warn(kLogTarget, "question not shown (TAVO_ALERTS=webview has no dialog for it): declined");
    on_answer(QuestionChoice::decline);
    return;
  }
  auto shell = options_.shell(state);
  hold_panel(*shell, +1);
  const Buttons<QuestionChoice> buttons = {{{std::move(decline_label), QuestionChoice::decline},
                                            {std::move(allow_label), QuestionChoice::allow},
                                            {state.translate_with_args("common.cancel"), QuestionChoice::decline}}};
  MessageDialog dialog = message_dialog(std::move(message));
  dialog.title = std::move(title);
  dialog.kind = MessageKind::warning;
  for (const auto& b : buttons) dialog.custom_buttons.push_back(b.label);
  // The answer goes on even when the state is gone: a consent handle must still be answered.
  shell->show_dialog(std::move(dialog), [shell, buttons, on_answer = std::move(on_answer)](DialogAnswer answer) {
    const QuestionChoice choice = dialog_choice_from_result(answer, buttons, QuestionChoice::decline);
    hold_panel(*shell, -1);
    on_answer(choice);
  });
}

tavo_core::Result<void, std::string> AlertChannel::emit_panel_toast(const state::AppState& state, ipc::ToastKind kind,
                                                                    std::string_view key,
                                                                    std::vector<std::string> args) {
  return options_.shell(state)->emit_to_panel(kToastEvent, toast_event_args(kind, key, args));
}

}  // namespace tavo_app::orchestrator::alerts
