#include "windows/nudge_window.hpp"

#include <cmath>
#include <future>
#include <thread>

#include "tavo_app/diagnostic.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/app.hpp"
#include "tavo_shell/desktop.hpp"
#include "windows/mini_window.hpp"

namespace tavo_app::windows {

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
  config.label = std::string(NudgeWindow::kLabel);
  config.title = "Tavo";
  config.url = page;
  config.width = 300;
  config.height = static_cast<int>(kMinHeight);
  config.visible = false;
  config.decorations = false;
  config.always_on_top = true;
  config.skip_taskbar = true;
  config.skip_pager = true;
  config.accept_focus = false;
  config.type = tavo_shell::WindowType::notification;
  config.background = tavo_shell::Rgb{0x0F, 0x13, 0x30};
  return config;
}

}  // namespace

std::shared_ptr<NudgeWindow> NudgeWindow::create(Deps deps) {
  return std::shared_ptr<NudgeWindow>(new NudgeWindow(std::move(deps)));
}

NudgeWindow::NudgeWindow(Deps deps) : deps_(std::move(deps)) {}

void NudgeWindow::set_mini(std::weak_ptr<MiniTimer> mini) {
  std::lock_guard lock(mutex_);
  mini_ = std::move(mini);
}

void NudgeWindow::post(std::function<void(tavo_shell::App&)> work) {
  if (deps_.main) (void)deps_.main->post(std::move(work));
}

std::optional<std::string> NudgeWindow::pending_id() const {
  std::lock_guard lock(mutex_);
  if (!shell_.pending) return std::nullopt;
  return shell_.pending->id;
}

double NudgeWindow::height() const {
  std::lock_guard lock(mutex_);
  return shell_.height;
}

void NudgeWindow::apply_nudge(const std::optional<ipc::NudgeRequest>& next, ipc::NudgeSurface surface) {
  std::optional<ipc::NudgeRequest> current;
  std::optional<ipc::NudgeSurface> old_surface;
  bool retry = false;
  {
    std::lock_guard lock(mutex_);
    current = shell_.pending;
    old_surface = shell_.surface;
    if (current && next && current->id == next->id) {
      // The same nudge: nothing changes, unless its window could not be made; then it is
      // tried again once the spacing has passed.
      retry = shell_.failed_id == next->id &&
              std::chrono::steady_clock::now() - shell_.failed_at >= deps_.retry_spacing;
      if (retry) shell_.failed_id.reset();
    }
  }
  if (!current && !next) return;
  if (current && next && current->id == next->id) {
    if (retry) show_window(*current);
    return;
  }
  if (current) {
    if (deps_.main) (void)deps_.main->emit_to(kLabel, "nudge://hide", ipc::result_text(ipc::NudgeHidePayload{current->id}));
    if (old_surface == ipc::NudgeSurface::window) {
      post([](tavo_shell::App& app) {
        if (app.has_window(kLabel)) app.hide(kLabel);
      });
    } else if (old_surface) {
      std::lock_guard lock(mutex_);
      shell_.panel_card_id.reset();
    }
  }
  if (!next) {
    std::lock_guard lock(mutex_);
    shell_.pending.reset();
    shell_.surface.reset();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    shell_.pending = next;
    shell_.surface = surface;
    shell_.height = kMinHeight;
    shell_.monitor.reset();
    shell_.failed_id.reset();
    if (surface == ipc::NudgeSurface::panel_card) shell_.panel_card_id = next->id;
  }
  tavo_core::log::info(kNudgeLogTarget, "nudge {} ({}) via {}", next->id, diagnostic(next->kind), surface_name(surface));
  show_window(*next);
}

void NudgeWindow::show_window(const ipc::NudgeRequest& request) {
  // Whether the window exists is known on the main thread only: the decision is made there.
  post([self = shared_from_this(), request](tavo_shell::App& app) {
    if (!app.has_window(kLabel)) {
      std::thread([self, request] { self->create_then_show(request); }).detach();
      return;
    }
    bool ready = false;
    {
      std::lock_guard lock(self->mutex_);
      ready = self->shell_.ready;
    }
    if (ready) {
      app.emit_to(kLabel, "nudge://show", ipc::nudge_request_text(request));
      self->place_window(app, request.id, true);
      return;
    }
    std::thread([self, id = request.id] { self->present_after_timeout(id); }).detach();
  });
}

void NudgeWindow::create_then_show(ipc::NudgeRequest request) {
  std::lock_guard creation(creation_mutex_);
  auto built = std::make_shared<std::promise<tavo_core::Result<void, std::string>>>();
  auto outcome = built->get_future();
  auto posted = deps_.main ? deps_.main->post([self = shared_from_this(), built](tavo_shell::App& app) {
    if (app.has_window(kLabel)) {
      built->set_value({});
      return;
    }
    {
      std::lock_guard lock(self->mutex_);
      self->shell_.ready = false;
    }
    const auto config = nudge_config(self->deps_.page);
    built->set_value(self->deps_.build ? self->deps_.build(app, config) : app.create_window(config));
  }) : tavo_core::Result<void, std::string>{tavo_core::err(std::string("no shell"))};
  tavo_core::Result<void, std::string> made = posted;
  if (posted) {
    if (outcome.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return;
    made = outcome.get();
  }
  if (!made) {
    tavo_core::log::error(kNudgeLogTarget, "nudge window unavailable: {}", made.error());
    std::lock_guard lock(mutex_);
    shell_.failed_id = request.id;
    shell_.failed_at = std::chrono::steady_clock::now();
    return;
  }
  bool same = false;
  {
    std::lock_guard lock(mutex_);
    same = shell_.pending && shell_.pending->id == request.id;
  }
  // Without a pending nudge the hidden window stays for the next one.
  if (same) show_window(request);
}

void NudgeWindow::present_after_timeout(std::string nudge_id) {
  std::this_thread::sleep_for(deps_.ready_wait);
  {
    std::lock_guard lock(mutex_);
    if (shell_.ready || !shell_.pending || shell_.pending->id != nudge_id) return;
  }
  tavo_core::log::warn(kNudgeLogTarget, "nudge page did not report ready — presenting anyway");
  present_pending();
}

void NudgeWindow::present_pending() {
  std::optional<ipc::NudgeRequest> copy;
  {
    std::lock_guard lock(mutex_);
    shell_.ready = true;
    if (shell_.surface == ipc::NudgeSurface::window && shell_.pending) copy = shell_.pending;
  }
  if (!copy) return;
  post([self = shared_from_this(), request = *copy](tavo_shell::App& app) {
    if (!app.has_window(kLabel)) return;
    app.emit_to(kLabel, "nudge://show", ipc::nudge_request_text(request));
    self->place_window(app, request.id, true);
  });
}

void NudgeWindow::report_height(const std::string& nudge_id, double height) {
  if (!std::isfinite(height) || height <= 0) return;
  const double h = std::ceil(std::max(height, kMinHeight));
  {
    std::lock_guard lock(mutex_);
    if (shell_.surface != ipc::NudgeSurface::window || !shell_.pending || shell_.pending->id != nudge_id ||
        h == std::max(shell_.height, kMinHeight)) {
      return;
    }
    shell_.height = h;
  }
  place_on_main_thread(nudge_id, false);
}

void NudgeWindow::place_on_main_thread(std::string nudge_id, bool show) {
  post([self = shared_from_this(), nudge_id = std::move(nudge_id), show](tavo_shell::App& app) {
    if (app.has_window(kLabel)) self->place_window(app, nudge_id, show);
  });
}

void NudgeWindow::place_window(tavo_shell::App& app, const std::string& nudge_id, bool show) {
  std::optional<placement::MonitorRect> remembered;
  {
    std::lock_guard lock(mutex_);
    remembered = shell_.monitor;
  }
  std::optional<placement::MonitorRect> monitor;
  if ((show || remembered) && deps_.can_place) {
    const auto rects = monitor_rects(app);
    placement::NudgeInputs inputs;
    inputs.remembered = remembered;
    if (auto front = tavo_shell::desktop::foreground_centre(app)) {
      inputs.foreground_centre = placement::Point{static_cast<double>(front->x), static_cast<double>(front->y)};
    }
    if (auto cursor = tavo_shell::desktop::pointer_position(app)) {
      inputs.cursor = placement::Point{static_cast<double>(cursor->x), static_cast<double>(cursor->y)};
    }
    inputs.primary = primary_monitor(app);
    monitor = placement::nudge_monitor(rects, inputs);
  }
  double stored_height = 0;
  std::shared_ptr<MiniTimer> mini;
  {
    std::lock_guard lock(mutex_);
    if (shell_.surface != ipc::NudgeSurface::window || !shell_.pending || shell_.pending->id != nudge_id) return;
    if (monitor) shell_.monitor = monitor;
    stored_height = shell_.height;
    mini = mini_.lock();
  }
  const double h_logical = std::max(stored_height, kMinHeight);
  if (!monitor) {
    app.set_size(kLabel, tavo_shell::Size{300, static_cast<int>(h_logical)});
  } else {
    const auto mini_rect = mini ? mini->shown_rect() : std::nullopt;
    if (const auto rect = placement::nudge_rect(*monitor, h_logical, mini_rect)) {
      const double window_scale = tavo_shell::desktop::scale_factor(app, kLabel).value_or(0);
      const double S = std::max(monitor->scale, window_scale) > 0 ? std::max(monitor->scale, window_scale) : 1;
      app.set_size(kLabel, tavo_shell::Size{std::max(1, placement::to_coordinate(std::max(0.0, rect->width) / S)),
                                            std::max(1, placement::to_coordinate(std::max(0.0, rect->height) / S))});
      const auto offset = tavo_shell::desktop::frame_offset(app, kLabel);
      app.set_position(kLabel, tavo_shell::Position{placement::to_coordinate((std::round(rect->x) - offset.x) / S),
                                                    placement::to_coordinate((std::round(rect->y) - offset.y) / S)});
    }
  }
  if (show) tavo_shell::desktop::show_without_activation(app, kLabel);
}

void NudgeWindow::replace_if_visible() {
  if (!deps_.can_place) return;
  std::optional<std::string> id;
  {
    std::lock_guard lock(mutex_);
    if (shell_.surface != ipc::NudgeSurface::window || !shell_.ready || !shell_.pending) return;
    id = shell_.pending->id;
  }
  post([self = shared_from_this(), id = *id](tavo_shell::App& app) {
    if (!app.has_window(kLabel) || !app.is_visible(kLabel).value_or(false)) return;
    self->place_window(app, id, false);
  });
}

void NudgeWindow::open_panel_card() {
  std::optional<std::string> id;
  {
    std::lock_guard lock(mutex_);
    id = std::move(shell_.panel_card_id);
    shell_.panel_card_id.reset();
  }
  if (!id) return;
  tavo_core::log::debug(kNudgeLogTarget, "panel overlay NudgeCard (nudge {})", *id);
  if (deps_.main) {
    (void)deps_.main->emit_to("panel", "panel://open-overlay",
                              ipc::result_text(ipc::PanelOverlayPayload{ipc::PanelOverlay::nudge_card, std::nullopt}));
  }
}

void NudgeWindow::act(const std::string& nudge_id, ipc::NudgeAction action) {
  tavo_core::log::info(kNudgeLogTarget, "nudge {}: {}", nudge_id, action_name(action));
  if (deps_.act) deps_.act(nudge_id, action);
}

void NudgeWindow::on_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event) {
  if (event.label != kLabel) return;
  if (event.kind == tavo_shell::WindowEventKind::close_requested) {
    event.prevent_close = true;
    if (auto id = pending_id()) act(*id, ipc::NudgeAction::close);
    app.hide(kLabel);
    return;
  }
  if (event.kind != tavo_shell::WindowEventKind::scale_factor_changed) return;
  std::optional<std::string> id;
  {
    std::lock_guard lock(mutex_);
    if (shell_.surface != ipc::NudgeSurface::window || !shell_.monitor || !shell_.pending) return;
    id = shell_.pending->id;
  }
  // Placed once the scale has settled: a change the window no longer shows places nothing.
  post([self = shared_from_this(), id = *id, scale = event.scale_factor](tavo_shell::App& later) {
    const auto now = tavo_shell::desktop::scale_factor(later, kLabel);
    if (now && *now == scale) self->place_window(later, id, false);
  });
}

}  // namespace tavo_app::windows
