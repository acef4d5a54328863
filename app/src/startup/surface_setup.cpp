#include "startup/surface_setup.hpp"

#include <cstdlib>

#include "startup/shell_host.hpp"
#include "startup/desktop_surface.hpp"
#include "tavo_app/commands/timers.hpp"
#include "tavo_app/startup/run.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/settings/ui_language.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_app/state/windows_part.hpp"
#include "tavo_app/startup/autostart.hpp"
#include "tavo_app/tray/background.hpp"
#include "tavo_app/surface/shortcut.hpp"
#include "tavo_app/surface/text.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/plugins/deep_link.hpp"
#include "tavo_shell/plugins/notification.hpp"
#include "small_windows/small_windows.hpp"

namespace tavo_app::startup {

namespace {

constexpr auto kOnboardingCheckDelay = std::chrono::milliseconds(800);
constexpr auto kDisplayChangeSettle = std::chrono::milliseconds(250);

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// The mini timer's facts for the snapshot (any thread) and the window hooks between the panel,
// the pill and the nudge card (main thread).
void small_window_hooks(surface::SurfaceHooks& hooks, const std::shared_ptr<windows::SmallWindowsHost>& small) {
  std::weak_ptr<windows::SmallWindowsHost> weak = small;
  hooks.mini_timer = [weak] {
    auto windows = weak.lock();
    return windows && windows->mini() ? surface::mini::shell_state(*windows->mini()) : ipc::MiniTimerShellState{};
  };
  hooks.panel_rect = [weak](tavo_shell::App&, std::optional<surface::panel::Rect> rect) {
    auto windows = weak.lock();
    if (!windows || !windows->mini()) return;
    surface::mini::set_panel_state(windows->mini(), rect.has_value(), rect);
  };
  hooks.panel_card = [weak](tavo_shell::App&) {
    if (auto windows = weak.lock(); windows && windows->nudge()) surface::nudge::open_panel_card(windows->nudge());
  };
  hooks.mini_rect = [weak](tavo_shell::App&) -> std::optional<surface::panel::Rect> {
    auto windows = weak.lock();
    if (!windows || !windows->mini()) return std::nullopt;
    return surface::mini::shown_rect(*windows->mini());
  };
}

}  // namespace

surface::SurfaceHooks state_hooks(const std::weak_ptr<state::AppState>& weak, const SurfaceDeps& deps,
                                  const StartupParts& parts) {
  surface::SurfaceHooks hooks;
  hooks.view_visible = [weak](bool visible) {
    auto state = weak.lock();
    if (!state) return;
    {
      auto inner = state->lock_windows();
      inner->panel_visible = visible;
      if (!visible) inner->onboarding_setup_shown = false;
    }
    state->request_snapshot(false);
  };
  hooks.foreground = [weak]() -> std::optional<ipc::ForegroundApp> {
    auto state = weak.lock();
    const auto& tracker = state ? state->services().foreground : nullptr;
    if (!tracker) return std::nullopt;
    auto current = tracker->current_app();
    if (!current) return std::nullopt;
    return ipc::ForegroundApp{current->bundle_id, current->name.empty() ? current->bundle_id : current->name,
                              current->seen_at};
  };
  // Read with each snapshot, off the main thread: the desktop entry is a small file.
  hooks.autostart_enabled = [facility = deps.autostart] { return surface::autostart_enabled(facility.get()); };
  hooks.request_snapshot = [weak] {
    if (auto state = weak.lock()) state->request_snapshot(false);
  };
  hooks.deep_link = [weak, handle_url = parts.handle_url](const std::string& link) {
    auto state = weak.lock();
    if (!state || !handle_url) {
      tavo_core::log::info(surface::kLogTarget, "deep link not handled yet (backend): {}", link.substr(0, link.find('?')));
      return;
    }
    handle_url(state, link);
  };
  hooks.stop_all_timers = [weak, rt = std::weak_ptr<runtime::Runtime>(deps.runtime)] {
    auto runtime = rt.lock();
    if (!runtime) return;
    runtime->spawn([weak] {
      auto state = weak.lock();
      if (!state) return;
      if (auto stopped = commands::timers::stop_all_timers(*state); !stopped) {
        tavo_core::log::warn(surface::kLogTarget, "stop_all_timers: {}", stopped.error());
      }
    });
  };
  hooks.toggle_command = [] { return surface::toggle_command_line(); };
  if (auto shortcut = std::dynamic_pointer_cast<surface::shortcut::GlobalToggleShortcut>(deps.shortcut)) {
    hooks.hotkey = [shortcut](std::string_view) { return shortcut->state(); };
  }
  hooks.take_close_hint = [weak] {
    auto state = weak.lock();
    if (!state) return false;
    return state->update_runtime([](state::PersistedRuntime& runtime) {
      return !std::exchange(runtime.window_close_hint_shown, true);
    });
  };
  hooks.notify_close_hint = [weak, rt = std::weak_ptr<runtime::Runtime>(deps.runtime),
                             shortcut = deps.shortcut](bool shortcut_active) {
    auto state = weak.lock();
    auto runtime = rt.lock();
    if (!state || !runtime) return;
    const std::string language(settings::resolve_ui_language(state->settings()));
    tavo_shell::notification::Notice notice;
    notice.title = surface::text::localized_format(language, "panel.windowHint.title", {});
    if (shortcut_active) {
      const std::string label =
          surface::shortcut::shortcut_label(state->settings().toggle_shortcut, language, ipc::HostOs::linux_);
      notice.body = surface::text::localized_format(language, "panel.windowHint.body", {label});
    } else {
      notice.body = surface::text::localized_format(language, "panel.windowHint.bodyNoShortcut", {});
    }
    // The notification service is a D-Bus peer: never asked on the main thread.
    runtime->spawn([notice] {
      if (auto shown = tavo_shell::notification::show(notice); !shown) {
        tavo_core::log::debug(surface::kLogTarget, "window hint notification: {}", shown.error());
      }
    });
  };
  return hooks;
}

void listen_for_snapshots(tavo_shell::App& app, const std::shared_ptr<surface::DesktopSurface>& surface,
                          const std::shared_ptr<runtime::Runtime>& runtime) {
  // The shell calls its listeners on the main thread; the decoding and what follows from it
  // run on the runtime, one snapshot after the other in the order they came.
  app.listen(snapshot::kSnapshotEvent, [weak = std::weak_ptr<surface::DesktopSurface>(surface),
                                        rt = std::weak_ptr<runtime::Runtime>(runtime)](const std::string& payload) {
    auto runtime = rt.lock();
    if (!runtime) return;
    runtime->spawn_ordered([weak, payload] {
      if (auto s = weak.lock()) s->snapshot_listener(payload);
    });
  });
}

tavo_core::Result<std::shared_ptr<surface::DesktopSurface>, std::string> setup_desktop_surface(
    tavo_shell::App& app, ShellHost& host, const std::shared_ptr<state::AppState>& state, const SurfaceDeps& deps,
    const StartupParts& parts, bool test_pages, const std::shared_ptr<windows::SmallWindowsHost>& small_windows) {
  surface::DesktopSurface::Options options;
  options.profile = surface::detect_profile(env_value);
  tavo_core::log::info(surface::kLogTarget, "surface profile: {}", surface::profile_log_text(options.profile));
  const settings::AppSettings settings = state->settings();
  options.panel_mode_setting = settings.panel_mode;
  options.page = test_pages ? "test/panel.html" : "index.html";
  options.hooks = state_hooks(state, deps, parts);
  if (small_windows) small_window_hooks(options.hooks, small_windows);
  auto surface = surface::DesktopSurface::create(std::move(options), host, *deps.runtime);

  // Until the publisher's first snapshot (built off the main thread, which reads no store),
  // the kept one carries the settings the mode was decided from.
  auto first = std::make_shared<ipc::AppSnapshot>();
  first->settings = settings;
  surface->keep_first_snapshot(first);
  tavo_core::log::info(surface::kLogTarget, "panel behaviour: {}",
                       surface->panel_mode() == ipc::PanelMode::window ? "Window" : "Popover");

  TAVO_TRY(surface->ensure_panel_window(app));
  host.set_surface(surface);

  std::weak_ptr<surface::DesktopSurface> weak = surface;
  app.on_monitors_changed([weak, rt = std::weak_ptr<runtime::Runtime>(deps.runtime), main = app.main_thread()] {
    auto runtime = rt.lock();
    if (!runtime) return;
    runtime->spawn_after(kDisplayChangeSettle, [weak, main] { surface::run_display_change_follow_up(main, weak); });
  });

  // The deep-link plugin has acted on a lone link of the first start already.
  const auto& args = app.start_info().args;
  const bool link_taken = tavo_shell::deep_link::link_from_args(args, {"tavo"}).has_value();
  surface->apply_launch_args(args, link_taken);

  // The opener waits on the runtime's timer, not on a thread of its own, and checks again then.
  if (deps.shell && !state->lock_runtime()->runtime.has_completed_onboarding) {
    deps.runtime->spawn_after(kOnboardingCheckDelay, [shell = std::weak_ptr<shell::ShellControl>(deps.shell)] {
      surface::open_onboarding_panel_later(shell);
    });
  }
  return surface;
}

}  // namespace tavo_app::startup

namespace tavo_app::surface {

void run_display_change_follow_up(const tavo_shell::MainThreadPtr& main, std::weak_ptr<DesktopSurface> surface) {
  (void)main->post([surface = std::move(surface)](tavo_shell::App& app) {
    if (auto s = surface.lock()) s->relayout_after_display_change(app);
  });
}

}  // namespace tavo_app::surface
