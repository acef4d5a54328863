#include "startup/program_tray.hpp"

#include <chrono>

#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/snapshot/parts.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/startup/surface_actions.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/app.hpp"
#include "small_windows/mini/mini.hpp"
#include "tray/window.hpp"

namespace tavo_app::windows {

namespace {

namespace tray = surface::tray;
constexpr std::string_view kPanelLabel = "panel";

class ProgramTrayHost final : public tray::TrayHost {
 public:
  ProgramTrayHost(std::shared_ptr<shell::ShellControl> shell, std::shared_ptr<runtime::Runtime> runtime,
                  std::shared_ptr<const KeptSnapshot> kept)
      : shell_(std::move(shell)), runtime_(std::move(runtime)), kept_(std::move(kept)) {}

  std::shared_ptr<const ipc::AppSnapshot> kept_snapshot() const override { return kept_->get(); }

  void set_panel_title(const std::string& title) override {
    if (title == panel_title_) return;
    panel_title_ = title;
    (void)shell_->post_to_main([title](tavo_shell::App& app) {
      if (app.has_window(kPanelLabel)) app.set_title(kPanelLabel, title);
    });
  }

  void set_tray_available(bool available) override {
    tavo_core::log::info(tray::kLogTarget, "tray available: {}", available);
  }

  tavo_core::Result<void, std::string> post_to_main(std::function<void()> work) override {
    return shell_->post_to_main([work = std::move(work)](tavo_shell::App&) { work(); });
  }

  void post_after(std::chrono::milliseconds delay, std::function<void()> work) override {
    runtime_->spawn_after(delay, [shell = shell_, work = std::move(work)]() mutable {
      (void)shell->post_to_main([work = std::move(work)](tavo_shell::App&) { work(); });
    });
  }

 private:
  std::shared_ptr<shell::ShellControl> shell_;
  std::shared_ptr<runtime::Runtime> runtime_;
  std::shared_ptr<const KeptSnapshot> kept_;
  std::string panel_title_;  // main thread
};

class ProgramTrayTargets final : public tray::TrayActionTargets {
 public:
  explicit ProgramTrayTargets(const ProgramTray::Deps& deps)
      : shell_(deps.shell),
        runtime_(deps.runtime),
        effects_(deps.settings_effects),
        actions_(deps.shell, deps.runtime) {}

  void dispatch_panel(const surface::PanelEvent& event) override {
    if (auto surface = shell_->surface()) surface->dispatch_panel(event);
  }

  void open_overlay(ipc::PanelOverlay kind) override {
    surface::PanelEvent ensure;
    ensure.kind = surface::PanelEvent::Kind::Ensure;
    ensure.reason = surface::ShowReason::Menu;
    dispatch_panel(ensure);
    // After the panel's own window work, which the dispatch has queued before it.
    (void)shell_->post_to_main([payload = ipc::result_text(ipc::PanelOverlayPayload{kind, std::nullopt})](
                                   tavo_shell::App& app) { app.emit_to(kPanelLabel, "panel://open-overlay", payload); });
  }

  void stop_timer(std::string entry_id) override { actions_.stop_timer(std::move(entry_id)); }
  void stop_all_timers() override { actions_.stop_all_timers(); }
  void start_timer(ipc::StartTimerRequest request) override { actions_.start_timer(std::move(request)); }
  void open_reports_window() override { actions_.open_reports_window(); }
  void open_settings_window() override { actions_.open_settings_window(); }
  void quit_app() override { actions_.quit_app(); }

  void toggle_mini_timer() override {
    runtime_->spawn_blocking_then(
        [shell = shell_, effects = effects_] { surface::mini::toggle_in_background(shell->registered_state(), effects); },
        [](runtime::JoinResult<void> done) {
          if (!done) tavo_core::log::warn(tray::kLogTarget, "mini timer toggle: {}", done.error().message());
        });
  }

 private:
  std::shared_ptr<shell::ShellControl> shell_;
  std::shared_ptr<runtime::Runtime> runtime_;
  std::shared_ptr<orchestrator::settings::SettingsEffects> effects_;
  surface::SurfaceActions actions_;
};

}  // namespace

KeptSnapshot::KeptSnapshot() : snapshot_(std::make_shared<const ipc::AppSnapshot>(snapshot::placeholder_snapshot())) {}

std::shared_ptr<const ipc::AppSnapshot> KeptSnapshot::get() const {
  std::lock_guard lock(mutex_);
  return snapshot_;
}

void KeptSnapshot::read_theme() { light_.store(tray::tray_theme_is_light()); }

bool KeptSnapshot::keep(std::shared_ptr<const ipc::AppSnapshot> snapshot) {
  std::lock_guard lock(mutex_);
  if (snapshot_->revision > snapshot->revision) return false;
  snapshot_ = std::move(snapshot);
  return true;
}

TrayTicker::TrayTicker(std::shared_ptr<KeptSnapshot> kept, std::weak_ptr<tray::Tray> tray,
                       std::function<void()> minute)
    : channel_(std::make_shared<surface::TickChannel>()) {
  surface::TrayTickParts parts;
  parts.now = [] { return tavo_core::Instant::now(); };
  parts.open_part_starts = [kept] {
    const auto snapshot = kept->get();
    std::vector<tavo_core::Instant> starts;
    for (const auto& timer : snapshot->timers) starts.push_back(timer.started_at);
    for (const auto& part : snapshot->today.running) starts.push_back(part.started_at);
    return starts;
  };
  parts.refresh.push_back([kept, tray = std::move(tray)] {
    kept->read_theme();
    if (auto t = tray.lock()) t->schedule_refresh();
  });
  if (minute) parts.refresh.push_back(std::move(minute));
  auto started = tavo_core::NamedThread::start("tavo-tray-tick", [parts = std::move(parts), channel = channel_] {
    surface::tray_tick_loop(parts, channel);
  });
  if (started) thread_ = std::move(started).value();
  else tavo_core::log::warn(tray::kLogTarget, "tray tick: {}", started.error());
}

TrayTicker::~TrayTicker() { stop(); }

void TrayTicker::wake() { channel_->send(); }

void TrayTicker::stop() {
  channel_->close();
  thread_.join();
}

std::shared_ptr<ProgramTray> ProgramTray::start(Deps deps) {
  std::shared_ptr<ProgramTray> self(new ProgramTray());
  self->kept_ = std::make_shared<KeptSnapshot>();
  auto host = std::make_shared<ProgramTrayHost>(deps.shell, deps.runtime, self->kept_);
  auto targets = std::make_shared<ProgramTrayTargets>(deps);
  // The icon hands chosen items to the tray that drives it, without keeping it alive.
  auto chosen_by = std::make_shared<std::weak_ptr<tray::Tray>>();
  // A click on the icon itself toggles the panel, as the tray's activation.
  auto activated = [shell = deps.shell] {
    surface::PanelEvent toggle;
    toggle.kind = surface::PanelEvent::Kind::Toggle;
    toggle.reason = surface::ShowReason::Tray;
    if (auto surface = shell->surface()) surface->dispatch_panel(toggle);
  };
  self->icon_ = std::make_shared<surface::tray::win::ShellTrayIcon>(
      [chosen_by](const std::string& id) {
        if (auto t = chosen_by->lock()) t->on_menu_item(id);
      },
      surface::tray::win::icon_size, std::move(activated));
  // Read once here, at set-up; afterwards with every snapshot and every minute, off this thread.
  self->kept_->read_theme();
  self->tray_ = tray::Tray::create(host, self->icon_, targets, {}, [kept = self->kept_] { return kept->light(); });
  *chosen_by = self->tray_;
  self->ticker_ = std::make_unique<TrayTicker>(self->kept_, self->tray_, std::move(deps.minute));

  self->tray_->install_tray();
  return self;
}

void ProgramTray::apply_snapshot(std::shared_ptr<const ipc::AppSnapshot> snapshot) {
  if (!kept_->keep(std::move(snapshot))) return;
  kept_->read_theme();
  tray_->schedule_refresh();
}

void ProgramTray::wake_ticker() { ticker_->wake(); }

void ProgramTray::teardown() {
  tray_->teardown_tray();
  ticker_->stop();
}

}  // namespace tavo_app::windows
