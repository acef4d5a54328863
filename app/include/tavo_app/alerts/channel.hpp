#pragma once
// The alert channel behind the Alerts interface: the process-wide queue of alerts for the
// panel page with its delivery thread, native message dialogs and questions with three
// buttons of their own, the recovery and idle-recovery prompts, and the panel toasts.
//
// Every queued alert is delivered or, at shut_down, logged as dropped. The channel's thread
// "tavo-alerts" waits for the panel page's ready report (never polling); an alert that outwaits
// the delivery wait is logged and stays queued until the page reports ready.
//
// Threads: every member may be called from any thread. Dialog answers run on a thread of their
// own (never the GTK main thread); the queue's lock is never held while waiting, emitting or
// showing anything.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/named_thread.hpp"
#include "tavo_shell/plugins/dialog.hpp"

namespace tavo_app::surface {
struct PanelEvent;
}

namespace tavo_app::orchestrator::alerts {

inline constexpr std::string_view kLogTarget = "tavo_app::orchestrator::alerts";
inline constexpr std::string_view kAlertEvent = "tavo://alert";
inline constexpr std::string_view kToastEvent = "tavo://toast";
inline constexpr std::string_view kPanelLabel = "panel";

// One alert waiting for the panel page; the page translates the keys and fills the args.
struct WebviewAlert {
  std::string title_key;
  std::string message_key;
  std::vector<std::string> args;
  std::optional<std::string> prompt_id;  // a prompt that can be withdrawn and replaced
  ipc::AlertKind kind = ipc::AlertKind::info;
  friend bool operator==(const WebviewAlert&, const WebviewAlert&) = default;
};

// The "tavo://alert" payload: {"kind","titleKey","messageKey","args","promptId"}.
std::string alert_event_args(const WebviewAlert& alert);
// The "tavo://toast" payload: {"kind","key","args"}.
std::string toast_event_args(ipc::ToastKind kind, std::string_view key, const std::vector<std::string>& args);

// The panel-page presentation applies only when the value is exactly "webview"; null (unset)
// and every other text mean native dialogs.
bool webview_presentation(const char* value);
// TAVO_ALERTS, read anew at every call.
bool webview_presentation();

template <class Choice>
struct DialogButton {
  std::string label;  // already translated
  Choice choice;
};
template <class Choice>
using Buttons = std::array<DialogButton<Choice>, 3>;

// The dialog's answer as a choice: yes gives the first button's, no the second's, a label the
// first button with exactly that label; everything else (ok, cancel, closed, no match) the
// fallback.
template <class Choice>
Choice dialog_choice_from_result(const tavo_shell::dialog::DialogAnswer& answer, const Buttons<Choice>& buttons,
                                 Choice fallback) {
  using Kind = tavo_shell::dialog::DialogAnswer::Kind;
  if (answer.kind == Kind::yes) return buttons[0].choice;
  if (answer.kind == Kind::no) return buttons[1].choice;
  if (answer.kind == Kind::label)
    for (const auto& b : buttons)
      if (b.label == answer.label) return b.choice;
  return fallback;
}

// The three buttons in the order of the indices (each below 3).
template <class Choice>
Buttons<Choice> order_buttons(const std::array<std::size_t, 3>& indices, const Buttons<Choice>& buttons) {
  return {buttons[indices[0]], buttons[indices[1]], buttons[indices[2]]};
}

// The process-wide ordered list of alerts for the panel page, behind one mutex.
class AlertQueue {
 public:
  // Appends the alert; first removes every queued alert with its prompt id, if it has one.
  void enqueue(WebviewAlert alert);
  // Removes every alert with the prompt id; alerts without one stay.
  void withdraw(std::string_view prompt_id);
  // Takes every queued alert out, in order.
  std::vector<WebviewAlert> take_all();
  std::vector<WebviewAlert> copy() const;

 private:
  mutable std::mutex mutex_;
  std::vector<WebviewAlert> alerts_;
};

// What the channel reaches of the shell and the window surfaces.
class AlertShell {
 public:
  virtual ~AlertShell() = default;
  // Whether the window surfaces have been set up.
  virtual bool surfaces_exist() const = 0;
  // Whether the panel page has reported ready.
  virtual bool panel_page_ready() const = 0;
  virtual void dispatch_panel(const surface::PanelEvent& event) = 0;
  // The event with a JSON text payload to the panel window only.
  virtual tavo_core::Result<void, std::string> emit_to_panel(std::string_view event, std::string payload) = 0;
  // Shows the dialog without waiting, its parent the panel when it is visible, else the main
  // window when that is, else none. `on_close` runs once, off the main thread (the program's
  // shell runs it on the runtime's blocking pool), with how the dialog was closed; a program
  // ending before the answer may drop it.
  virtual void show_dialog(tavo_shell::dialog::MessageDialog dialog,
                           std::function<void(tavo_shell::dialog::DialogAnswer)> on_close) = 0;
};

// The alert shell of the running program over the state's shell handle.
std::shared_ptr<AlertShell> host_alert_shell(const state::AppState& state);

// A dialog with the message; the caller adds the title, the kind and the buttons. Its parent
// window is chosen when the shell shows it, on the main thread, where window visibility is read.
tavo_shell::dialog::MessageDialog message_dialog(std::string message);

struct ChannelOptions {
  std::chrono::milliseconds delivery_wait{20000};  // how long an alert waits for the page before it is logged
  // Whether alerts go to the panel page (TAVO_ALERTS by default).
  std::function<bool()> webview = [] { return webview_presentation(); };
  std::function<std::shared_ptr<AlertShell>(const state::AppState&)> shell = host_alert_shell;
};

class AlertChannel final : public Alerts, public std::enable_shared_from_this<AlertChannel> {
 public:
  static std::shared_ptr<AlertChannel> create(ChannelOptions options = {});

  void show_timer_error(const state::AppState& state, std::string_view key, std::string_view argument) override;
  void show_message(const state::AppState& state, std::string_view title_key, std::string_view message_key,
                    std::vector<std::string> args) override;
  void ask_timer_recovery(const state::AppState& state) override;
  void ask_idle_recovery(const state::AppState& state) override;
  void withdraw_queued(std::string_view prompt_id) override;
  void ask_question(const state::AppState& state, std::string title, std::string message, std::string allow_label,
                    std::string decline_label, QuestionAnswer on_answer) override;
  tavo_core::Result<void, std::string> emit_panel_toast(const state::AppState& state, ipc::ToastKind kind,
                                                        std::string_view key, std::vector<std::string> args) override;
  // Hands the queue to the page when it is ready now (checked on the channel's thread).
  void panel_page_ready() override;
  // Logs what is left as dropped and waits for the channel's thread.
  void shut_down() override;

  // Queues the alert (replacing one of the same prompt), shows the panel when the surfaces
  // exist and wakes the channel's thread, which sends the queue once the page is ready.
  void queue_for_panel(const state::AppState& state, WebviewAlert alert);
  // A native dialog with one OK button; closing it clears the last error when asked to.
  void show_native_message(const state::AppState& state, std::string title, std::string message,
                           tavo_shell::dialog::MessageKind kind, bool clears_last_error);

  // The instant's local time of day in the user's zone, in the report locale of the UI language.
  static std::string local_time_text(const state::AppState& state, tavo_core::Instant instant);

  std::vector<WebviewAlert> queued() const { return queue_.copy(); }

  explicit AlertChannel(ChannelOptions options) : options_(std::move(options)) {}
  ~AlertChannel() override;
  AlertChannel(const AlertChannel&) = delete;
  AlertChannel& operator=(const AlertChannel&) = delete;

 private:
  // The body of "tavo-alerts": on each wake (a new alert, the page's ready report, the end of
  // the delivery wait) sends the whole queue as "tavo://alert" to a ready page, in queue order.
  // It runs on this channel, which joins it before it goes; it never holds the state.
  void run_delivery();
  void wake_delivery();
  template <class Choice>
  void ask_prompt(const state::AppState& state, std::string title, std::string message, const Buttons<Choice>& buttons,
                  Choice fallback, std::function<void(const state::AppState&, Choice)> on_choice);

  ChannelOptions options_;
  AlertQueue queue_;
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  // Under wake_mutex_:
  bool stopped_ = false;
  std::uint64_t wakes_ = 0;                     // raised by every reason to look again
  std::shared_ptr<AlertShell> shell_;           // the shell of the newest alert
  std::optional<std::chrono::steady_clock::time_point> wait_ends_;  // of the oldest alert not sent
  tavo_core::NamedThread deliverer_;            // "tavo-alerts", from the first alert on
};

}  // namespace tavo_app::orchestrator::alerts
