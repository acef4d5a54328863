#include "small_windows/nudge/nudge.hpp"

#include <cmath>

#include "small_windows/mini/mini.hpp"
#include "small_windows/window_frame_offset.hpp"
#include "tavo_app/ipc/diagnostic.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/windows/noactivate.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/app.hpp"
#include "tavo_shell/desktop.hpp"

namespace tavo_app::surface::nudge {

namespace placement = windows::placement;

namespace {

constexpr double kMinHeight = 76;

std::string_view surface_name(ipc::NudgeSurface surface) {
  switch (surface) {
    case ipc::NudgeSurface::window: return "Window";
    case ipc::NudgeSurface::notification: return "Notification";
    case ipc::NudgeSurface::panel_card: return "PanelCard";
  }
  return "Window";
}

std::string_view action_name(ipc::NudgeAction action) {
  static constexpr std::string_view names[] = {"Track",       "Later",         "MuteToday", "Review", "BookActive",
                                               "BookWallclock", "Discard", "Close",     "Timeout"};
  return names[static_cast<std::size_t>(action)];
}

tavo_shell::WindowConfig nudge_config(const std::string& page) {
  tavo_shell::WindowConfig config;
  config.label = std::string(kLabel);
  config.title = "Tavo";
  config.url = page;
  config.width = 300;
  config.height = static_cast<int>(kMinHeight);
  config.visible = false;
  config.decorations = false;
  noactivate::install(config);
  config.background = tavo_shell::Rgb{0x0F, 0x13, 0x30};
  return config;
}

void post(const NudgeWindow& nudge, std::function<void(tavo_shell::App&)> work) {
  if (nudge.deps.main) (void)nudge.deps.main->post(std::move(work));
}

}  // namespace

NudgeWindowPtr make_nudge_window(Deps deps) { return std::make_shared<NudgeWindow>(std::move(deps)); }

void set_mini(NudgeWindow& nudge, std::weak_ptr<mini::MiniTimer> mini) {
  std::lock_guard lock(nudge.mutex);
  nudge.mini = std::move(mini);
}

std::optional<std::string> pending_id(const NudgeWindow& nudge) {
  std::lock_guard lock(nudge.mutex);
  if (!nudge.shell.pending) return std::nullopt;
  return nudge.shell.pending->id;
}

double height(const NudgeWindow& nudge) {
  std::lock_guard lock(nudge.mutex);
  return nudge.shell.height;
}

void apply_nudge(const NudgeWindowPtr& nudge, const std::optional<ipc::NudgeRequest>& next, ipc::NudgeSurface surface) {
  std::optional<ipc::NudgeRequest> current;
  std::optional<ipc::NudgeSurface> old_surface;
  bool retry = false;
  {
    std::lock_guard lock(nudge->mutex);
    auto& shell = nudge->shell;
    current = shell.pending;
    old_surface = shell.surface;
    if (current && next && current->id == next->id) {
      // The same nudge: nothing changes, unless its window could not be made; then it is
      // tried again once the spacing has passed.
      retry = shell.failed_id == next->id &&
              std::chrono::steady_clock::now() - shell.failed_at >= nudge->deps.retry_spacing;
      if (retry) shell.failed_id.reset();
    }
  }
  if (!current && !next) return;
  if (current && next && current->id == next->id) {
    if (retry) show_window(nudge, *current);
    return;
  }
  if (current) {
    if (nudge->deps.main) {
      (void)nudge->deps.main->emit_to(kLabel, "nudge://hide", ipc::result_text(ipc::NudgeHidePayload{current->id}));
    }
    if (old_surface == ipc::NudgeSurface::window) {
      post(*nudge, [](tavo_shell::App& app) { hide_window(app); });
    } else if (old_surface) {
      std::lock_guard lock(nudge->mutex);
      nudge->shell.panel_card_id.reset();
    }
  }
  if (!next) {
    std::lock_guard lock(nudge->mutex);
    nudge->shell.pending.reset();
    nudge->shell.surface.reset();
    return;
  }
  {
    std::lock_guard lock(nudge->mutex);
    auto& shell = nudge->shell;
    shell.pending = next;
    shell.surface = surface;
    shell.height = kMinHeight;
    shell.monitor.reset();
    shell.failed_id.reset();
    if (surface == ipc::NudgeSurface::panel_card) shell.panel_card_id = next->id;
  }
  tavo_core::log::info(kLogTarget, "nudge {} ({}) via {}", next->id, diagnostic(next->kind), surface_name(surface));
  show_window(nudge, *next);
}

void show_window(const NudgeWindowPtr& nudge, const ipc::NudgeRequest& request) {
  // Whether the window exists is known on the main thread only: the decision is made there.
  post(*nudge, [nudge, request](tavo_shell::App& app) {
    if (!app.has_window(kLabel)) {
      create_then_show(app, nudge, request);
      return;
    }
    bool ready = false;
    {
      std::lock_guard lock(nudge->mutex);
      ready = nudge->shell.ready;
    }
    if (ready) {
      app.emit_to(kLabel, "nudge://show", ipc::nudge_request_text(request));
      place_window(app, nudge, request.id, true);
      return;
    }
    run_deferred(nudge->deps.run_after, nudge->deps.ready_wait, nullptr,
                 [weak = std::weak_ptr<NudgeWindow>(nudge), id = request.id] { readiness_watchdog(weak, id); });
  });
}

tavo_core::Result<void, std::string> ensure_window(tavo_shell::App& app, const NudgeWindowPtr& nudge) {
  if (app.has_window(kLabel)) return {};
  {
    std::lock_guard lock(nudge->mutex);
    nudge->shell.ready = false;
  }
  const auto config = nudge_config(nudge->deps.page);
  return nudge->deps.build ? nudge->deps.build(app, config) : app.create_window(config);
}

void create_then_show(tavo_shell::App& app, const NudgeWindowPtr& nudge, ipc::NudgeRequest request) {
  const auto made = ensure_window(app, nudge);
  if (!made) {
    tavo_core::log::error(kLogTarget, "nudge window unavailable: {}", made.error());
    std::lock_guard lock(nudge->mutex);
    nudge->shell.failed_id = request.id;
    nudge->shell.failed_at = std::chrono::steady_clock::now();
    return;
  }
  std::optional<std::string> pending;
  {
    std::lock_guard lock(nudge->mutex);
    if (nudge->shell.pending) pending = nudge->shell.pending->id;
  }
  if (!pending) {
    discard_spare_window(nudge);
  } else if (*pending == request.id) {
    show_window(nudge, request);
  }
}

void discard_spare_window(const NudgeWindowPtr&) {
  // Only macOS destroys a spare window; here the hidden window stays for the next nudge.
}

void readiness_watchdog(std::weak_ptr<NudgeWindow> weak, std::string nudge_id) {
  auto nudge = weak.lock();
  if (!nudge) return;
  {
    std::lock_guard lock(nudge->mutex);
    const auto& shell = nudge->shell;
    if (shell.ready || !shell.pending || shell.pending->id != nudge_id) return;
  }
  tavo_core::log::warn(kLogTarget, "nudge page did not report ready — presenting anyway");
  present_pending(nudge);
}

void present_pending(const NudgeWindowPtr& nudge) {
  std::optional<ipc::NudgeRequest> copy;
  {
    std::lock_guard lock(nudge->mutex);
    nudge->shell.ready = true;
    if (nudge->shell.surface == ipc::NudgeSurface::window && nudge->shell.pending) copy = nudge->shell.pending;
  }
  if (!copy) return;
  post(*nudge, [nudge, request = *copy](tavo_shell::App& app) {
    if (!app.has_window(kLabel)) return;
    app.emit_to(kLabel, "nudge://show", ipc::nudge_request_text(request));
    place_window(app, nudge, request.id, true);
  });
}

void nudge_report_height(const NudgeWindowPtr& nudge, const std::string& nudge_id, double height) {
  if (!std::isfinite(height) || height <= 0) return;
  const double h = std::ceil(std::max(height, kMinHeight));
  {
    std::lock_guard lock(nudge->mutex);
    auto& shell = nudge->shell;
    if (shell.surface != ipc::NudgeSurface::window || !shell.pending || shell.pending->id != nudge_id ||
        h == std::max(shell.height, kMinHeight)) {
      return;
    }
    shell.height = h;
  }
  place_on_main_thread(nudge, nudge_id, false);
}

void place_on_main_thread(const NudgeWindowPtr& nudge, std::string nudge_id, bool show) {
  post(*nudge, [nudge, nudge_id = std::move(nudge_id), show](tavo_shell::App& app) {
    if (app.has_window(kLabel)) place_window(app, nudge, nudge_id, show);
  });
}

void place_window(tavo_shell::App& app, const NudgeWindowPtr& nudge, const std::string& nudge_id, bool show) {
  std::optional<placement::MonitorRect> remembered;
  {
    std::lock_guard lock(nudge->mutex);
    remembered = nudge->shell.monitor;
  }
  std::optional<placement::MonitorRect> monitor;
  if ((show || remembered) && nudge->deps.can_place) {
    const auto rects = mini::monitor_rects(app);
    placement::NudgeInputs inputs;
    inputs.remembered = remembered;
    if (auto front = tavo_shell::desktop::foreground_centre(app)) {
      inputs.foreground_centre = placement::Point{static_cast<double>(front->x), static_cast<double>(front->y)};
    }
    if (auto cursor = tavo_shell::desktop::pointer_position(app)) {
      inputs.cursor = placement::Point{static_cast<double>(cursor->x), static_cast<double>(cursor->y)};
    }
    inputs.primary = mini::default_monitor(app);
    monitor = placement::nudge_monitor(rects, inputs);
  }
  double stored_height = 0;
  std::shared_ptr<mini::MiniTimer> pill;
  {
    std::lock_guard lock(nudge->mutex);
    auto& shell = nudge->shell;
    if (shell.surface != ipc::NudgeSurface::window || !shell.pending || shell.pending->id != nudge_id) return;
    if (monitor) shell.monitor = monitor;
    stored_height = shell.height;
    pill = nudge->mini.lock();
  }
  const double h_logical = std::max(stored_height, kMinHeight);
  if (!monitor) {
    app.set_size(kLabel, tavo_shell::Size{300, static_cast<int>(h_logical)});
  } else {
    // The pill's lock is taken only after the nudge's was released.
    const auto mini_rect = pill ? mini::shown_rect(*pill) : std::nullopt;
    if (const auto rect = placement::nudge_rect(*monitor, h_logical, mini_rect)) {
      const double window_scale = tavo_shell::desktop::scale_factor(app, kLabel).value_or(0);
      const double S = std::max(monitor->scale, window_scale) > 0 ? std::max(monitor->scale, window_scale) : 1;
      app.set_size(kLabel, tavo_shell::Size{std::max(1, placement::to_coordinate(std::max(0.0, rect->width) / S)),
                                            std::max(1, placement::to_coordinate(std::max(0.0, rect->height) / S))});
      const auto offset = window_frame_offset(app, kLabel);
      app.set_position(kLabel, tavo_shell::Position{placement::to_coordinate((std::round(rect->x) - offset.x) / S),
                                                    placement::to_coordinate((std::round(rect->y) - offset.y) / S)});
    }
  }
  if (show) tavo_shell::desktop::show_without_activation(app, kLabel);
}

void hide_window(tavo_shell::App& app) {
  if (app.has_window(kLabel)) app.hide(kLabel);
}

void replace_if_visible(const NudgeWindowPtr& nudge) {
  if (!nudge->deps.can_place) return;
  std::optional<std::string> id;
  {
    std::lock_guard lock(nudge->mutex);
    const auto& shell = nudge->shell;
    if (shell.surface != ipc::NudgeSurface::window || !shell.ready || !shell.pending) return;
    id = shell.pending->id;
  }
  post(*nudge, [nudge, id = *id](tavo_shell::App& app) {
    if (!app.has_window(kLabel) || !app.is_visible(kLabel).value_or(false)) return;
    place_window(app, nudge, id, false);
  });
}

void open_panel_card(const NudgeWindowPtr& nudge) {
  std::optional<std::string> id;
  {
    std::lock_guard lock(nudge->mutex);
    id = std::move(nudge->shell.panel_card_id);
    nudge->shell.panel_card_id.reset();
  }
  if (!id) return;
  tavo_core::log::debug(kLogTarget, "panel overlay NudgeCard (nudge {})", *id);
  if (nudge->deps.main) {
    (void)nudge->deps.main->emit_to("panel", "panel://open-overlay",
                                    ipc::result_text(ipc::PanelOverlayPayload{ipc::PanelOverlay::nudge_card, std::nullopt}));
  }
}

void act(const NudgeWindow& nudge, const std::string& nudge_id, ipc::NudgeAction action) {
  tavo_core::log::info(kLogTarget, "nudge {}: {}", nudge_id, action_name(action));
  if (nudge.deps.act) nudge.deps.act(nudge_id, action);
}

void on_window_event(tavo_shell::App& app, const NudgeWindowPtr& nudge, tavo_shell::WindowEvent& event) {
  if (event.label != kLabel) return;
  if (event.kind == tavo_shell::WindowEventKind::close_requested) {
    event.prevent_close = true;
    on_close_requested(app, nudge);
    return;
  }
  if (event.kind == tavo_shell::WindowEventKind::scale_factor_changed) on_scale_changed(nudge, event.scale_factor);
}

void on_close_requested(tavo_shell::App& app, const NudgeWindowPtr& nudge) {
  if (auto id = pending_id(*nudge)) act(*nudge, *id, ipc::NudgeAction::close);
  hide_window(app);
}

void on_scale_changed(const NudgeWindowPtr& nudge, double scale) {
  std::optional<std::string> id;
  {
    std::lock_guard lock(nudge->mutex);
    const auto& shell = nudge->shell;
    if (shell.surface != ipc::NudgeSurface::window || !shell.monitor || !shell.pending) return;
    id = shell.pending->id;
  }
  replace_after_scale_change(nudge, std::move(*id), scale);
}

void replace_after_scale_change(const NudgeWindowPtr& nudge, std::string nudge_id, double scale) {
  // Placed once the scale has settled: a change the window no longer shows places nothing.
  post(*nudge, [nudge, nudge_id = std::move(nudge_id), scale](tavo_shell::App& app) {
    const auto now = tavo_shell::desktop::scale_factor(app, kLabel);
    if (now && *now == scale) place_window(app, nudge, nudge_id, false);
  });
}

}  // namespace tavo_app::surface::nudge
