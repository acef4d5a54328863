#pragma once
// An application state over a real store in a fresh temporary folder, with recording fakes for
// the subsystems built elsewhere (shell, windows, snapshot builder, alerts, webhooks, probes),
// and a clock the test drives.

#include <atomic>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/orchestrator/install_gate.hpp"
#include "tavo_app/process/paths.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/services/probes.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/services/webhooks.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/backups_part.hpp"
#include "tavo_app/state/load_options.hpp"
#include "tavo_app/state/prompts_part.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_app/state/windows_part.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_app/text/translate.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/store.hpp"
#include "test_support.hpp"

namespace tavo_app::testing {

using tavo_core::Instant;
using tavo_testing::ScopedEnv;

inline Instant utc(int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s = 0, std::uint32_t nanos = 0) {
  return *Instant::from_civil(y, mo, d, h, mi, s, nanos);
}
inline Instant plus_ms(Instant t, std::int64_t ms) { return *t.plus_nanos(ms * 1'000'000); }
inline Instant plus_s(Instant t, std::int64_t s) { return *t.plus_seconds(s); }

// Index of the first record whose message contains the text; -1 when none does.
inline int line_of(const tavo_core::log::Capture& capture, std::string_view text) {
  const auto records = capture.records();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].message.find(text) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

class FakeClock final : public state::Clock {
 public:
  Instant utc_now() const override {
    std::lock_guard lock(mutex_);
    return utc_;
  }
  std::chrono::steady_clock::time_point monotonic_now() const override {
    std::lock_guard lock(mutex_);
    return mono_;
  }
  void set(Instant t) {
    std::lock_guard lock(mutex_);
    utc_ = t;
  }
  // Moves both clocks on.
  void advance(std::chrono::milliseconds d) {
    std::lock_guard lock(mutex_);
    utc_ = *utc_.plus_nanos(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
    mono_ += d;
  }
  void advance_monotonic(std::chrono::milliseconds d) {
    std::lock_guard lock(mutex_);
    mono_ += d;
  }

 private:
  mutable std::mutex mutex_;
  Instant utc_ = utc(2025, 3, 7, 12, 0);
  std::chrono::steady_clock::time_point mono_ = std::chrono::steady_clock::time_point(std::chrono::hours(1000));
};

class FakeSurface final : public surface::Surface {
 public:
  void dispatch_panel(const surface::PanelEvent& event) override {
    std::lock_guard lock(mutex);
    events.push_back(event);
  }
  surface::PlatformFacts platform_facts() const override { return facts; }
  bool tray_registered() const override { return registered; }
  std::size_t tray_kind_count() const override { return tray_kinds; }
  std::optional<bool> icon_on_taskbar() const override { return icon_outside; }
  bool panel_visible() const override { return visible; }
  ipc::PanelMode panel_mode() const override { return mode; }
  snapshot::PanelPeriod panel_period() const override {
    std::lock_guard lock(mutex);
    return period;
  }
  void set_panel_period(const snapshot::PanelPeriod& chosen) override {
    std::lock_guard lock(mutex);
    period = chosen;
  }
  bool autostart_enabled() const override { return autostart; }
  std::string toggle_command_line() const override { return toggle; }
  ipc::HotkeyState hotkey_state(std::string_view language) const override {
    ipc::HotkeyState state;
    state.accelerator = "Ctrl+Alt+T";
    state.default_accelerator = "Ctrl+Alt+T";
    state.status = ipc::HotkeyStatus::active;
    state.message = std::string(language);
    return state;
  }
  ipc::MiniTimerShellState mini_timer_shell_state() const override { return mini; }

  std::size_t count(surface::PanelEvent::Kind kind) {
    std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (const auto& e : events) n += e.kind == kind ? 1 : 0;
    return n;
  }
  mutable std::mutex mutex;
  std::vector<surface::PanelEvent> events;
  // What the shell reports; a Linux X11 desktop with a registered tray by default.
  surface::PlatformFacts facts{ipc::HostOs::linux_, ipc::DesktopSession::x11, false, false, true, std::nullopt};
  bool registered = true;
  std::size_t tray_kinds = 1;
  std::optional<bool> icon_outside;
  bool visible = false;
  ipc::PanelMode mode = ipc::PanelMode::popover;
  snapshot::PanelPeriod period;
  bool autostart = false;
  std::string toggle = "tavo --toggle";
  ipc::MiniTimerShellState mini;
};

struct Emitted {
  std::string event;
  nlohmann::ordered_json payload;
};

class FakeApp final : public shell::AppHandle {
 public:
  tavo_core::Result<void, std::string> emit_to_all(std::string_view event, const nlohmann::ordered_json& payload) override {
    // Read before the event is recorded: a test may flip it as soon as it sees the event.
    const bool fail = fail_emits.load();
    {
      std::lock_guard lock(mutex_);
      emitted_.push_back({std::string(event), payload});
    }
    changed_.notify_all();
    if (fail) return tavo_core::err(std::string("window gone"));
    return {};
  }
  std::shared_ptr<surface::Surface> surface() const override { return surface_registered ? surface_ : nullptr; }

  // Waits (at most the deadline) until `count` events were emitted; the events so far.
  std::vector<Emitted> wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return emitted_.size() >= count; });
    return emitted_;
  }
  std::vector<Emitted> emitted() {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

  bool surface_registered = true;
  std::atomic<bool> fail_emits = false;
  std::shared_ptr<FakeSurface> surface_ = std::make_shared<FakeSurface>();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Emitted> emitted_;
};

class FakeSnapshots final : public snapshot::SnapshotBuilder {
 public:
  nlohmann::ordered_json build_snapshot(const state::AppState&, std::uint64_t revision, std::uint64_t data_revision) override {
    return nlohmann::ordered_json{{"revision", revision}, {"dataRevision", data_revision}};
  }
};

class FakeAlerts final : public orchestrator::alerts::Alerts {
 public:
  void show_timer_error(const state::AppState&, std::string_view key, std::string_view argument) override {
    std::lock_guard lock(mutex);
    errors.emplace_back(std::string(key), std::string(argument));
  }
  void ask_timer_recovery(const state::AppState&) override {
    std::lock_guard lock(mutex);
    ++recovery_asked;
  }
  void ask_idle_recovery(const state::AppState&) override {
    std::lock_guard lock(mutex);
    ++idle_asked;
  }
  void withdraw_queued(std::string_view prompt_id) override {
    std::lock_guard lock(mutex);
    withdrawn.emplace_back(prompt_id);
  }
  void show_message(const state::AppState&, std::string_view title_key, std::string_view message_key,
                    std::vector<std::string> args) override {
    std::lock_guard lock(mutex);
    messages.push_back({std::string(title_key), std::string(message_key), std::move(args)});
  }
  // Answers every question at once with `question_answer`.
  void ask_question(const state::AppState&, std::string title, std::string message, std::string, std::string,
                    orchestrator::alerts::QuestionAnswer answer) override {
    {
      std::lock_guard lock(mutex);
      questions.emplace_back(std::move(title), std::move(message));
    }
    answer(question_answer);
  }
  tavo_core::Result<void, std::string> emit_panel_toast(const state::AppState&, ipc::ToastKind, std::string_view key,
                                                        std::vector<std::string>) override {
    std::lock_guard lock(mutex);
    toasts.emplace_back(key);
    return tavo_core::ok;
  }
  struct Message {
    std::string title_key;
    std::string message_key;
    std::vector<std::string> args;
  };
  std::mutex mutex;
  std::vector<Message> messages;
  std::vector<std::pair<std::string, std::string>> questions;
  orchestrator::alerts::QuestionChoice question_answer = orchestrator::alerts::QuestionChoice::decline;
  std::vector<std::string> toasts;
  std::vector<std::pair<std::string, std::string>> errors;
  int recovery_asked = 0;
  int idle_asked = 0;
  std::vector<std::string> withdrawn;
};

class FakeWebhooks final : public services::WebhookService {
 public:
  void dispatch(tavo_core::WebhookEvent event, tavo_storage::ChangeRecord::Content data) override {
    std::lock_guard lock(mutex);
    const auto* entry = std::get_if<tavo_storage::EntryWithRelations>(&data);
    events.emplace_back(std::string(event.name()), entry ? entry->entry.id : std::string());
  }
  void start(std::weak_ptr<runtime::Runtime>) override { ++started; }
  void stop() override { ++stopped; }
  std::shared_ptr<tavo_webhooks::WebhookService> service() const override { return engine; }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.first);
    return out;
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;  // name, entry id
  std::atomic<int> started{0};  // retry processor starts
  std::atomic<int> stopped{0};
  std::shared_ptr<tavo_webhooks::WebhookService> engine;  // none unless a test sets one
};

class FakeForeground final : public services::ForegroundTracker {
 public:
  std::optional<tavo_platform::foreground::ForegroundApp> current_app() const override {
    if (!current) return std::nullopt;
    return tavo_platform::foreground::ForegroundApp{current->identifier, current->name.value_or(current->identifier),
                                                    current->since};
  }
  tavo_platform::foreground::ForegroundAvailability availability() const override {
    if (available && !stopped) return tavo_platform::foreground::Active{tavo_platform::foreground::ForegroundBackendKind::Manual};
    return tavo_platform::foreground::Unavailable{tavo_platform::foreground::UnavailableReason::NoDisplay, "no display"};
  }
  bool no_app_in_front() const override { return !current; }
  std::optional<std::string> cached_detail(const std::string& identifier) const override {
    return icons.contains(identifier) ? std::optional<std::string>(icons.at(identifier)) : std::nullopt;
  }
  tavo_platform::foreground::DominantApp take_dominant() override { return tavo_platform::foreground::Nothing{}; }
  void stop() override {
    stopped = true;
    if (on_stop) on_stop();
  }
  bool available = true;
  std::atomic<bool> stopped = false;
  std::function<void()> on_stop;
  std::optional<services::ForegroundApp> current;
  std::map<std::string, std::string> icons;  // identifier -> data URL
};

class FakeIdle final : public services::IdleBackend {
 public:
  std::optional<double> idle_seconds() const override {
    std::lock_guard lock(mutex);
    return seconds;
  }
  tavo_platform::idle::IdleCapability capability() const override {
    return {tavo_platform::idle::IdleBackendKind::Fixed, true, std::nullopt};
  }
  void set(std::optional<double> s) {
    std::lock_guard lock(mutex);
    seconds = s;
  }
  mutable std::mutex mutex;
  std::optional<double> seconds;
};

class FakeAgents final : public services::AgentSessions {
 public:
  std::set<std::string> live_entry_ids() const override { return ids; }
  std::optional<teardown::AgentTrackingWait> take_runner() override { return std::exchange(runner, std::nullopt); }
  void request_stop() override { ++stops; }
  std::set<std::string> ids;
  std::optional<teardown::AgentTrackingWait> runner;
  int stops = 0;
};

class StateFixture : public ::testing::Test {
 protected:
  // A worker the test started (an automatic backup, say) may still hold the state: it is
  // waited for, and the state is destroyed here, so that neither runs on into the removed
  // folder and the next test.
  ~StateFixture() override;
  void SetUp() override;

  // Loads (again) with the current folder; the options' providers are the fakes.
  std::shared_ptr<state::AppState> load(state::LoadOptions options = {});

  const tavo_storage::Store& store() const { return state->store(); }
  void exec(const std::string& sql);
  std::int64_t query_int(const std::string& sql);
  std::string query_text(const std::string& sql);
  void set_settings(const std::function<void(settings::AppSettings&)>& change);

  // A client and a project of it, both active; the project's id.
  std::string add_project(const std::string& name, const std::string& client = "Acme");
  std::string client_of(const std::string& project_id);
  // A running entry of the project, started at the instant (plain SQL).
  std::string add_running(const std::string& project_id, Instant start, std::optional<Instant> heartbeat = {});
  void add_finished(const std::string& project_id, Instant start, Instant end);
  std::int64_t running_count() { return query_int("SELECT COUNT(*) FROM time_entry WHERE is_running = 1"); }
  std::optional<Instant> end_of(const std::string& id);
  std::optional<Instant> heartbeat_of(const std::string& id);
  // Every prompt the state can hold at once: both recoveries, a nudge, a highlight and an
  // onboarding choice.
  void hold_prompts();

  TempDir dir;
  ScopedEnv tz{"TZ", std::string("Europe/Berlin")};
  ScopedEnv secret_store{"TAVO_SECRET_STORE", std::string("memory")};
  ScopedEnv language{"LANGUAGE", std::string("en")};
  paths::AppPaths paths;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
  std::shared_ptr<FakeAlerts> alerts = std::make_shared<FakeAlerts>();
  std::shared_ptr<FakeSnapshots> snapshots = std::make_shared<FakeSnapshots>();
  std::shared_ptr<FakeWebhooks> webhooks = std::make_shared<FakeWebhooks>();
  std::shared_ptr<FakeForeground> foreground = std::make_shared<FakeForeground>();
  std::shared_ptr<FakeIdle> idle = std::make_shared<FakeIdle>();
  std::shared_ptr<services::ActivityCaptureHandle> capture;  // none unless a test sets one
  std::shared_ptr<runtime::Runtime> runtime;  // none unless a test sets one before load
  std::shared_ptr<services::updater::InAppUpdater> updater;  // none unless a test sets one before load
  std::shared_ptr<state::AppState> state;
  std::map<std::string, std::string> client_ids;  // client name -> id
};

}  // namespace tavo_app::testing
