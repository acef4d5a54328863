#include "tavo_app/panel/dispatch.hpp"

#include <utility>

#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/overloaded.hpp"

namespace tavo_app::surface::panel {
namespace {

using tavo_core::Overloaded;

PanelDispatch::Clock clock_from_now() {
  const auto origin = std::chrono::steady_clock::now();
  return [origin] { return surface_millis(origin, std::chrono::steady_clock::now()); };
}

class ShellPanelEffects final : public PanelEffectSink {
 public:
  ShellPanelEffects(shell::ShellControl& shell, runtime::Runtime& runtime, std::shared_ptr<PanelWindow> window,
                    std::shared_ptr<PanelHost> host)
      : shell_(shell), runtime_(runtime), window_(std::move(window)), host_(std::move(host)) {}

  void show(std::uint64_t open_id, ipc::PanelOpenReason reason) override {
    post([open_id, reason](PanelWindow& window, tavo_shell::App& app) { window.show(app, open_id, reason); });
  }
  void focus() override {
    post([](PanelWindow& window, tavo_shell::App& app) { window.focus(app); });
  }
  void hide(std::uint64_t open_id, ipc::PanelHideReason reason) override {
    post([open_id, reason](PanelWindow& window, tavo_shell::App& app) { window.hide(app, open_id, reason); });
  }
  void set_view_visible(bool visible) override { host_->set_view_visible(visible); }
  void run_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    runtime_.spawn_after(delay, std::move(task));
  }
  bool own_window_focused(Millis since) override { return host_->own_window_focused(since); }

 private:
  template <class Work>
  void post(Work work) {
    // The window is shared with the queued work, so it lives until the work has run or been
    // dropped with the loop.
    auto posted = shell_.post_to_main([window = window_, work = std::move(work)](tavo_shell::App& app) {
      work(*window, app);
    });
    if (!posted) tavo_core::log::debug(kLogTarget, "panel window work not queued: {}", posted.error());
  }

  shell::ShellControl& shell_;
  runtime::Runtime& runtime_;
  std::shared_ptr<PanelWindow> window_;
  std::shared_ptr<PanelHost> host_;
};

std::optional<ipc::PanelOpenReason> open_reason(ShowReason reason) {
  switch (reason) {
    case ShowReason::Tray: return ipc::PanelOpenReason::tray;
    case ShowReason::Hotkey: return ipc::PanelOpenReason::hotkey;
    case ShowReason::Menu: return ipc::PanelOpenReason::menu;
    case ShowReason::Relaunch: return ipc::PanelOpenReason::relaunch;
    case ShowReason::DeepLink: return ipc::PanelOpenReason::deep_link;
    case ShowReason::Onboarding: return ipc::PanelOpenReason::onboarding;
    case ShowReason::Nudge: return ipc::PanelOpenReason::nudge;
    case ShowReason::Cli: return ipc::PanelOpenReason::cli;
    case ShowReason::MiniTimer: return ipc::PanelOpenReason::mini_timer;
    case ShowReason::Other: break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PanelEvent> panel_event_for(const surface::PanelEvent& event) {
  using Kind = surface::PanelEvent::Kind;
  switch (event.kind) {
    case Kind::TimerStarted: return event::TimerStarted{};
    case Kind::Modal: return event::Modal{event.amount};
    case Kind::Ensure:
      if (auto reason = open_reason(event.reason)) return event::Ensure{*reason};
      return std::nullopt;
    case Kind::Toggle:
      if (auto reason = open_reason(event.reason)) return event::Toggle{*reason};
      return std::nullopt;
    case Kind::HideForQuit: return event::Hide{ipc::PanelHideReason::quit};
    case Kind::Hide: return event::Hide{event.hide_reason};
    case Kind::Close: return event::Hide{ipc::PanelHideReason::close};
  }
  return std::nullopt;
}

Millis surface_millis(std::chrono::steady_clock::time_point origin, std::chrono::steady_clock::time_point now) {
  if (now < origin) return 0;
  return static_cast<Millis>(std::chrono::duration_cast<std::chrono::milliseconds>(now - origin).count());
}

std::shared_ptr<PanelDispatch> PanelDispatch::create(ipc::PanelMode mode, std::shared_ptr<PanelEffectSink> sink,
                                                     Clock clock) {
  return std::shared_ptr<PanelDispatch>(new PanelDispatch(mode, std::move(sink), std::move(clock)));
}

PanelDispatch::PanelDispatch(ipc::PanelMode mode, std::shared_ptr<PanelEffectSink> sink, Clock clock)
    : state_(PanelState::initial(mode)), sink_(std::move(sink)), clock_(clock ? std::move(clock) : clock_from_now()) {}

Millis PanelDispatch::now() const { return clock_(); }

PanelState PanelDispatch::state() const { return state_.copy(); }

void PanelDispatch::dispatch(const PanelEvent& event) {
  const PanelEffects effects = state_.with([&](PanelState& state) { return PanelState::apply(state, event, now()); });
  // The lock is gone: effects post window work, call the application and start tasks.
  if (effects.empty()) return;
  tavo_core::log::debug(kLogTarget, "panel {} → {}", diagnostic(event), diagnostic(effects));
  // One effect that throws must not keep the next from running.
  for (const auto& effect : effects) runtime::run_guarded("panel effect", [&] { carry_out(effect); });
}

void PanelDispatch::carry_out(const PanelEffect& effect) {
  std::visit(Overloaded{
                 [&](const effect::Show& e) { sink_->show(e.open_id, e.reason); },
                 [&](const effect::Focus&) { sink_->focus(); },
                 [&](const effect::Hide& e) { sink_->hide(e.open_id, e.reason); },
                 [&](const effect::SetViewVisible& e) { sink_->set_view_visible(e.visible); },
                 [&](const effect::ScheduleBlurCheck& e) {
                   const Millis scheduled_at = now();
                   const std::uint64_t generation = e.generation;
                   // A check that fires after the surfaces are gone has nothing to hide.
                   sink_->run_after(std::chrono::milliseconds(kBlurCheckDelayMs),
                                    [weak = weak_from_this(), scheduled_at, generation] {
                                      if (auto self = weak.lock()) self->blur_check(scheduled_at, generation);
                                    });
                 },
             },
             effect);
}

void PanelDispatch::blur_check(Millis scheduled_at, std::uint64_t generation) {
  const bool own = sink_->own_window_focused(scheduled_at);
  dispatch(event::BlurCheck{generation, own});
}

std::shared_ptr<PanelEffectSink> shell_panel_effects(shell::ShellControl& shell, runtime::Runtime& runtime,
                                                     std::shared_ptr<PanelWindow> window,
                                                     std::shared_ptr<PanelHost> host) {
  return std::make_shared<ShellPanelEffects>(shell, runtime, std::move(window), std::move(host));
}

}  // namespace tavo_app::surface::panel
