#include "startup/desktop_surface.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_core/log.hpp"
#include "panel/window.hpp"

namespace tavo_app::surface {

namespace {

using orchestrator::windows::LinkTarget;
namespace link = orchestrator::windows::link;

std::string_view mode_name(ipc::PanelMode mode) { return mode == ipc::PanelMode::window ? "Window" : "Popover"; }

std::string_view session_name(ipc::DesktopSession session) {
  switch (session) {
    case ipc::DesktopSession::windows: return "Windows";
    case ipc::DesktopSession::x11: return "X11";
    case ipc::DesktopSession::wayland: return "Wayland";
    case ipc::DesktopSession::macos: return "Macos";
    case ipc::DesktopSession::unknown: break;
  }
  return "Unknown";
}

std::string_view yes_no(bool value) { return value ? "true" : "false"; }

bool same_geometry(const MonitorRect& a, const MonitorRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.work_x == b.work_x &&
         a.work_y == b.work_y && a.work_width == b.work_width && a.work_height == b.work_height && a.scale == b.scale;
}

std::string_view overlay_name(ipc::PanelOverlay kind) {
  switch (kind) {
    case ipc::PanelOverlay::manual_entry: return "ManualEntry";
    case ipc::PanelOverlay::assign_meetings: return "AssignMeetings";
    case ipc::PanelOverlay::edit_entry: return "EditEntry";
    case ipc::PanelOverlay::nudge_card: return "NudgeCard";
    case ipc::PanelOverlay::onboarding_setup: return "OnboardingSetup";
    case ipc::PanelOverlay::add_client: break;
  }
  return "AddClient";
}

bool is_rect_with_size(const std::optional<panel::Rect>& rect) {
  return rect && rect->width > 0 && rect->height > 0;
}

}  // namespace

SurfaceProfile detect_profile(const std::function<std::optional<std::string>(const char*)>& env) {
  SurfaceProfile p;
  p.os = ipc::HostOs::linux_;
  auto has = [&](const char* name) {
    auto value = env(name);
    return value && !value->empty();
  };
  const auto type = env("XDG_SESSION_TYPE").value_or("");
  p.wayland_compositor = has("WAYLAND_DISPLAY") || type == "wayland";
  if (type == "wayland" || (type.empty() && has("WAYLAND_DISPLAY") && !has("DISPLAY"))) {
    p.session = ipc::DesktopSession::wayland;
  } else if (type == "x11" || has("DISPLAY")) {
    p.session = ipc::DesktopSession::x11;
  }
  // The icon goes through the StatusNotifierItem library wherever there is a display; whether
  // a host takes it in is the registration's verdict (tray_unavailable).
  if (p.session != ipc::DesktopSession::unknown) {
    p.tray_lib = "ayatana-appindicator3";
    p.sni = true;
    p.tray_host = true;
  }
  p.composited = p.session == ipc::DesktopSession::wayland;
  p.notif_actions = true;
  return p;
}

std::string profile_log_text(const SurfaceProfile& p) {
  const std::string lib = p.tray_lib ? fmt::format("Some(\"{}\")", *p.tray_lib) : std::string("None");
  const std::string actions =
      p.notif_actions ? fmt::format("Some({})", yes_no(*p.notif_actions)) : std::string("None");
  return fmt::format("session={} wayland_compositor={} tray_lib={} sni={} tray_host={} composited={} notif_actions={} "
                     "portal={} theme={}",
                     session_name(p.session), yes_no(p.wayland_compositor), lib, yes_no(p.sni), yes_no(p.tray_host),
                     yes_no(p.composited), actions, yes_no(p.portal), p.theme_light ? "Light" : "Dark");
}

std::vector<int> tray_presence_kinds(const SurfaceProfile& profile) {
  switch (profile.os) {
    case ipc::HostOs::windows: return {1};
    case ipc::HostOs::macos: return {4};
    case ipc::HostOs::other: return {};
    case ipc::HostOs::linux_: break;
  }
  if (!profile.tray_host) return {};
  std::vector<int> kinds;
  if (profile.sni) kinds.push_back(2);
  if (profile.tray_lib) kinds.push_back(3);
  return kinds;
}

ipc::PanelMode decide_panel_mode(const SurfaceProfile& profile, settings::PanelModeSetting setting) {
  if (profile.os == ipc::HostOs::macos) return ipc::PanelMode::popover;
  if (setting == settings::PanelModeSetting::window) return ipc::PanelMode::window;
  if (setting == settings::PanelModeSetting::popover) return ipc::PanelMode::popover;
  if (profile.tray_unavailable) return ipc::PanelMode::window;
  // Under Wayland a window cannot place itself next to the tray: an ordinary window.
  if (profile.session == ipc::DesktopSession::wayland) return ipc::PanelMode::window;
  return tray_presence_kinds(profile).empty() ? ipc::PanelMode::window : ipc::PanelMode::popover;
}

std::vector<std::string> newly_started(const ipc::AppSnapshot& previous, const ipc::AppSnapshot& next) {
  std::vector<std::string> out;
  for (const auto& timer : next.timers) {
    const bool known = std::any_of(previous.timers.begin(), previous.timers.end(),
                                   [&](const ipc::RunningTimer& t) { return t.entry_id == timer.entry_id; });
    if (!known) out.push_back(timer.entry_id);
  }
  return out;
}

bool starts_hide_panel(const ipc::AppSnapshot& previous, const ipc::AppSnapshot& next) {
  const auto started = newly_started(previous, next);
  if (started.empty()) return false;
  const auto& first_play = previous.panel.first_play_project_id;
  if (!first_play) return true;
  const bool all_first_play = std::all_of(started.begin(), started.end(), [&](const std::string& id) {
    return std::any_of(next.timers.begin(), next.timers.end(), [&](const ipc::RunningTimer& t) {
      return t.entry_id == id && t.project_id == *first_play;
    });
  });
  return !all_first_play;
}

std::vector<tavo_core::Instant> tick_keys(const ipc::AppSnapshot& snapshot) {
  std::vector<tavo_core::Instant> keys;
  for (const auto& timer : snapshot.timers) keys.push_back(timer.started_at);
  for (const auto& part : snapshot.today.running) keys.push_back(part.started_at);
  return keys;
}

bool panel_in_use(const panel::PanelState& state, panel::Millis now) {
  if (!state.visible) return false;
  if (state.focused) return true;
  if (!state.touched_at) return false;
  const panel::Millis since = now > *state.touched_at ? now - *state.touched_at : 0;
  return since < 60000;
}

std::shared_ptr<DesktopSurface> DesktopSurface::create(Options options, shell::ShellControl& shell,
                                                       runtime::Runtime& runtime) {
  std::shared_ptr<DesktopSurface> surface(new DesktopSurface(std::move(options), shell, runtime));
  // The effects reach the window through the surface itself; the dispatch holds it weakly
  // through the sink's shared window, so the surface owns the dispatch.
  struct WeakWindow final : panel::PanelWindow {
    std::weak_ptr<DesktopSurface> surface;
    void show(tavo_shell::App& app, std::uint64_t open_id, ipc::PanelOpenReason reason) override {
      if (auto s = surface.lock()) s->show(app, open_id, reason);
    }
    void focus(tavo_shell::App& app) override {
      if (auto s = surface.lock()) s->focus(app);
    }
    void hide(tavo_shell::App& app, std::uint64_t open_id, ipc::PanelHideReason reason) override {
      if (auto s = surface.lock()) s->hide(app, open_id, reason);
    }
  };
  struct WeakHost final : panel::PanelHost {
    std::weak_ptr<DesktopSurface> surface;
    void set_view_visible(bool visible) override {
      if (auto s = surface.lock()) s->set_view_visible(visible);
    }
    bool own_window_focused(panel::Millis since) override {
      auto s = surface.lock();
      return s && s->own_window_focused(since);
    }
  };
  auto window = std::make_shared<WeakWindow>();
  window->surface = surface;
  auto host = std::make_shared<WeakHost>();
  host->surface = surface;
  const ipc::PanelMode mode = surface->mode_.copy();
  auto clock = surface->options_.clock;
  if (!clock) {
    clock = [origin = surface->origin_] { return panel::surface_millis(origin, std::chrono::steady_clock::now()); };
  }
  surface->dispatch_ = panel::PanelDispatch::create(mode, panel::shell_panel_effects(shell, runtime, window, host),
                                                    std::move(clock));
  return surface;
}

DesktopSurface::DesktopSurface(Options options, shell::ShellControl& shell, runtime::Runtime&)
    : options_(std::move(options)),
      shell_(shell),
      origin_(std::chrono::steady_clock::now()),
      profile_(options_.profile),
      mode_(decide_panel_mode(options_.profile, options_.panel_mode_setting)),
      last_snapshot_(std::make_shared<const ipc::AppSnapshot>()) {}

panel::Millis DesktopSurface::now() const { return dispatch_->now(); }

void DesktopSurface::post(std::function<void(tavo_shell::App&)> work) {
  if (auto posted = shell_.post_to_main(std::move(work)); !posted) {
    tavo_core::log::debug(panel::kLogTarget, "panel window work not queued: {}", posted.error());
  }
}

// ---- Surface ----

void DesktopSurface::dispatch_panel(const PanelEvent& event) {
  if (auto translated = panel::panel_event_for(event)) {
    if (event.kind == PanelEvent::Kind::Close) {
      close_with_hint();
      return;
    }
    dispatch(*translated);
  }
}

void DesktopSurface::dispatch(const panel::PanelEvent& event) { dispatch_->dispatch(event); }

panel::PanelState DesktopSurface::panel_state() const { return dispatch_->state(); }

SurfaceProfile DesktopSurface::profile() const { return profile_.copy(); }

PlatformFacts DesktopSurface::platform_facts() const {
  const SurfaceProfile p = profile_.copy();
  PlatformFacts facts;
  facts.os = p.os;
  facts.session = p.session;
  facts.tray_disabled = p.tray_unavailable;
  facts.foreground_hidden = p.wayland_compositor;
  facts.notifications = p.notif_actions.value_or(false);
  facts.composited = p.composited;
  return facts;
}

bool DesktopSurface::tray_registered() const { return tray_registered_.copy(); }

std::size_t DesktopSurface::tray_kind_count() const { return tray_presence_kinds(profile_.copy()).size(); }

// AppIndicator tells no icon rectangle, so where the icon is cannot be known.
std::optional<bool> DesktopSurface::icon_on_taskbar() const { return std::nullopt; }

bool DesktopSurface::panel_visible() const { return dispatch_->state().visible; }

ipc::PanelMode DesktopSurface::panel_mode() const { return mode_.copy(); }

snapshot::PanelPeriod DesktopSurface::panel_period() const { return period_.copy(); }

void DesktopSurface::set_panel_period(const snapshot::PanelPeriod& period) { *period_.lock() = period; }

bool DesktopSurface::reset_period() {
  auto period = period_.lock();
  const bool held = period->preset != ipc::Period::this_month || period->custom_start.has_value();
  period->preset = ipc::Period::this_month;
  period->custom_start.reset();
  return held;
}

bool DesktopSurface::autostart_enabled() const {
  return options_.hooks.autostart_enabled && options_.hooks.autostart_enabled();
}

std::string DesktopSurface::toggle_command_line() const {
  if (options_.hooks.toggle_command) return options_.hooks.toggle_command();
  return "tavo --toggle";
}

ipc::HotkeyState DesktopSurface::hotkey_state(std::string_view language) const {
  if (options_.hooks.hotkey) return options_.hooks.hotkey(language);
  return ipc::HotkeyState{};
}

ipc::MiniTimerShellState DesktopSurface::mini_timer_shell_state() const {
  if (options_.hooks.mini_timer) return options_.hooks.mini_timer();
  return ipc::MiniTimerShellState{};
}

// ---- PanelHost ----

void DesktopSurface::set_view_visible(bool visible) {
  if (options_.hooks.view_visible) options_.hooks.view_visible(visible);
}

bool DesktopSurface::own_window_focused(panel::Millis since) {
  const auto focused_at = own_focus_.copy();
  return focused_at && *focused_at >= since;
}

void DesktopSurface::record_own_focus() { *own_focus_.lock() = now(); }

// ---- the panel window (main thread) ----

tavo_core::Result<void, std::string> DesktopSurface::ensure_panel_window(tavo_shell::App& app) {
  const bool window_mode = mode_.copy() == ipc::PanelMode::window;
  return panel::ensure_panel_window(app, options_.page, window_mode);
}

panel::PanelAnchor DesktopSurface::resolve_anchor(tavo_shell::App& app, ipc::PanelOpenReason reason) {
  if (reason == ipc::PanelOpenReason::mini_timer && options_.hooks.mini_rect) {
    if (auto rect = options_.hooks.mini_rect(app); is_rect_with_size(rect)) return panel::anchor::Mini{*rect};
  }
  const PanelPlacement placement = placement_.copy();
  // AppIndicator reports no icon rectangle: the click's rectangle (when a tray reports one),
  // else the pointer remembered when the menu opened, else the work area's corner.
  if (placement.tray_anchor_rect) return panel::anchor::Tray{*placement.tray_anchor_rect};
  if (placement.anchor_point) return panel::anchor::At{*placement.anchor_point};
  return panel::anchor::None{};
}

void DesktopSurface::place_panel(tavo_shell::App& app) {
  const SurfaceProfile profile = profile_.copy();
  const ipc::PanelMode mode = mode_.copy();
  double height = 0;
  panel::PanelAnchor anchor;
  bool placed_in_window_mode = false;
  {
    auto placement = placement_.lock();
    height = placement->height;
    anchor = placement->anchor;
    placed_in_window_mode = placement->placed_in_window_mode;
    placement->panel_rect.reset();
  }
  const tavo_shell::Size logical{panel::round_to_i32(panel::kPanelWidth), panel::round_to_i32(height)};
  if (profile.session == ipc::DesktopSession::wayland) {
    app.set_size(kPanelLabel, logical);
    return;
  }
  if (mode == ipc::PanelMode::window) {
    app.set_size(kPanelLabel, logical);
    if (placed_in_window_mode) return;
    if (auto monitor = panel::monitor_for(app, panel::anchor_point(anchor))) {
      const auto [x, y] = panel::window_mode_position(*monitor, height);
      const double s = monitor->scale > 0 ? monitor->scale : 1;
      app.set_position(kPanelLabel, {panel::round_to_i32(x / s), panel::round_to_i32(y / s)});
    }
    placement_.lock()->placed_in_window_mode = true;
    return;
  }
  auto monitor = panel::monitor_for(app, panel::anchor_point(anchor));
  if (!monitor) {
    app.set_size(kPanelLabel, logical);
    return;
  }
  placement_.lock()->panel_monitor = monitor;
  const auto hint = profile.os == ipc::HostOs::windows ? panel::ScreenEdge::bottom : panel::ScreenEdge::top;
  auto rect = panel::popover_rect(panel::kPanelWidth, height, anchor, *monitor, hint);
  if (!rect) return;
  placement_.lock()->panel_rect = panel::Rect{static_cast<double>(rect->x), static_cast<double>(rect->y),
                                              static_cast<double>(rect->width), static_cast<double>(rect->height)};
  // The shell takes logical pixels; the undecorated panel has no frame to allow for.
  const double s = monitor->scale > 0 ? monitor->scale : 1;
  app.set_size(kPanelLabel, {panel::round_to_i32(rect->width / s), panel::round_to_i32(rect->height / s)});
  app.set_position(kPanelLabel, {panel::round_to_i32(rect->x / s), panel::round_to_i32(rect->y / s)});
}

void DesktopSurface::replace_panel(tavo_shell::App& app) {
  if (!dispatch_->state().visible || mode_.copy() == ipc::PanelMode::window) return;
  if (options_.hooks.mini_rect) {
    if (auto rect = options_.hooks.mini_rect(app)) {
      auto placement = placement_.lock();
      if (std::holds_alternative<panel::anchor::Mini>(placement->anchor)) placement->anchor = panel::anchor::Mini{*rect};
    }
  }
  if (!app.has_window(kPanelLabel)) return;
  place_panel(app);
  if (options_.hooks.panel_rect) options_.hooks.panel_rect(app, placement_.copy().panel_rect);
}

void DesktopSurface::replace_on_display_change() {
  if (!dispatch_->state().visible || mode_.copy() == ipc::PanelMode::window) return;
  if (profile_.copy().session == ipc::DesktopSession::wayland) return;
  post([weak = weak_from_this()](tavo_shell::App& app) {
    auto self = weak.lock();
    if (!self) return;
    const PanelPlacement placement = self->placement_.copy();
    auto now_at = panel::monitor_for(app, panel::anchor_point(placement.anchor));
    if (!now_at) return;
    if (placement.panel_monitor && same_geometry(*placement.panel_monitor, *now_at)) return;
    tavo_core::log::debug(panel::kLogTarget, "panel: display geometry changed — re-placing");
    self->replace_panel(app);
  });
}

void DesktopSurface::show(tavo_shell::App& app, std::uint64_t open_id, ipc::PanelOpenReason reason) {
  if (auto made = ensure_panel_window(app); !made) {
    tavo_core::log::error(panel::kLogTarget, "panel window unavailable: {}", made.error());
    return;
  }
  std::optional<ipc::ForegroundApp> foreground;
  if (options_.hooks.foreground) foreground = options_.hooks.foreground();
  const panel::PanelAnchor anchor = resolve_anchor(app, reason);
  placement_.lock()->anchor = anchor;
  const ipc::PanelMode mode = mode_.copy();
  // Virtual desktops: a popover is on every workspace already; a window stays where it is.
  place_panel(app);
  if (options_.hooks.panel_rect) options_.hooks.panel_rect(app, placement_.copy().panel_rect);
  ipc::PanelShownPayload payload{open_id, reason, mode, foreground};
  placement_.lock()->last_shown = payload;
  app.emit_to(kPanelLabel, "panel://shown", ipc::result_text(payload));
  app.show(kPanelLabel);
  app.focus(kPanelLabel);
  if (options_.hooks.panel_card) options_.hooks.panel_card(app);
}

void DesktopSurface::focus(tavo_shell::App& app) {
  if (!app.has_window(kPanelLabel)) return;
  app.unminimize(kPanelLabel);
  app.show(kPanelLabel);
  app.focus(kPanelLabel);
}

void DesktopSurface::hide(tavo_shell::App& app, std::uint64_t open_id, ipc::PanelHideReason reason) {
  app.hide(kPanelLabel);
  if (options_.hooks.panel_rect) options_.hooks.panel_rect(app, std::nullopt);
  app.emit_to(kPanelLabel, "panel://hidden", ipc::result_text(ipc::PanelHiddenPayload{open_id, reason}));
  if (reset_period() && options_.hooks.request_snapshot) options_.hooks.request_snapshot();
}

// ---- hooks ----

void DesktopSurface::on_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event) {
  using tavo_shell::WindowEventKind;
  const bool is_panel = event.label == kPanelLabel;
  switch (event.kind) {
    case WindowEventKind::focused:
      if (is_panel) {
        dispatch(panel::event::Focus{event.focused});
      } else if (event.focused) {
        record_own_focus();
      }
      return;
    case WindowEventKind::close_requested:
      if (!is_panel) return;
      event.prevent_close = true;
      close_with_hint();
      return;
    case WindowEventKind::scale_factor_changed:
      if (is_panel) replace_panel(app);
      return;
    case WindowEventKind::destroyed:
    case WindowEventKind::moved:
    case WindowEventKind::resized:
      return;
  }
}

void DesktopSurface::on_tray_icon_event(const TrayIconEvent& event) {
  using Kind = TrayIconEvent::Kind;
  using Button = TrayIconEvent::Button;
  auto store_anchor = [&] {
    if (event.rect) set_tray_anchor(*event.rect);
  };
  if (event.kind == Kind::click && event.button == Button::left) {
    store_anchor();
    if (event.down) {
      dispatch(panel::event::TrayDown{});
    } else {
      dispatch(panel::event::TrayUp{});
    }
  } else if (event.kind == Kind::click && event.button == Button::right && event.down) {
    dispatch(panel::event::Hide{ipc::PanelHideReason::tray_menu});
  } else if (event.kind == Kind::double_click && event.button == Button::left) {
    store_anchor();
    dispatch(panel::event::TrayDouble{});
  }
}

void DesktopSurface::set_tray_anchor(const panel::Rect& rect) {
  if (rect.width > 0 && rect.height > 0) placement_.lock()->tray_anchor_rect = rect;
}

void DesktopSurface::remember_cursor_anchor() {
  const SurfaceProfile profile = profile_.copy();
  if (profile.os != ipc::HostOs::linux_ || profile.session == ipc::DesktopSession::wayland) return;
  post([weak = weak_from_this()](tavo_shell::App& app) {
    auto self = weak.lock();
    auto cursor = app.cursor_position();
    if (!self || !cursor || (cursor->x == 0 && cursor->y == 0)) return;
    self->placement_.lock()->anchor_point = panel::Point{static_cast<double>(cursor->x), static_cast<double>(cursor->y)};
  });
}

void DesktopSurface::on_tray_activated() {
  on_tray_icon_event(TrayIconEvent{TrayIconEvent::Kind::click, TrayIconEvent::Button::left, true, std::nullopt});
  on_tray_icon_event(TrayIconEvent{TrayIconEvent::Kind::click, TrayIconEvent::Button::left, false, std::nullopt});
}

void DesktopSurface::apply_launch_args(const std::vector<std::string>& args, bool links_taken) {
  const auto parsed = orchestrator::windows::parse_launch_args(args);
  // A link the deep-link path took is acted on there; here it only decides what shows.
  for (const auto& l : parsed.links) handle_deep_link(l, !links_taken);
  if (parsed.stop_all && options_.hooks.stop_all_timers) options_.hooks.stop_all_timers();
  if (parsed.new_entry) open_overlay(ipc::PanelOverlay::manual_entry, std::nullopt, ipc::PanelOpenReason::cli);
  if (parsed.toggle) dispatch(panel::event::Toggle{ipc::PanelOpenReason::cli});
  if (!parsed.new_entry && !parsed.toggle && !parsed.hidden && !parsed.stop_all && parsed.links.empty() &&
      profile_.copy().os != ipc::HostOs::macos) {
    dispatch(panel::event::Ensure{ipc::PanelOpenReason::relaunch});
  }
}

void DesktopSurface::handle_deep_link(const std::string& text, bool act) {
  const LinkTarget target = orchestrator::windows::link_target(text, profile_.copy().os);
  auto hand_on = [&] {
    if (act && options_.hooks.deep_link) options_.hooks.deep_link(text);
  };
  if (std::holds_alternative<link::Toggle>(target)) {
    dispatch(panel::event::Toggle{ipc::PanelOpenReason::deep_link});
  } else if (std::holds_alternative<link::Open>(target)) {
    dispatch(panel::event::Ensure{ipc::PanelOpenReason::deep_link});
  } else if (std::holds_alternative<link::TimeEntry>(target)) {
    dispatch(panel::event::Ensure{ipc::PanelOpenReason::deep_link});
    hand_on();
  } else if (std::holds_alternative<link::Unknown>(target)) {
    tavo_core::log::warn(kLogTarget, "ignored an invalid or unknown tavo:// link");
  } else {
    hand_on();
  }
}

void DesktopSurface::set_tray_available(bool available) {
  profile_.lock()->tray_unavailable = !available;
  const bool changed = refresh_panel_mode();
  if (changed && !available && mode_.copy() == ipc::PanelMode::window) {
    dispatch(panel::event::Ensure{ipc::PanelOpenReason::relaunch});
  }
  if (!changed && options_.hooks.request_snapshot) options_.hooks.request_snapshot();
}

void DesktopSurface::set_tray_registered(bool registered) { *tray_registered_.lock() = registered; }

// ---- snapshots ----

std::shared_ptr<const ipc::AppSnapshot> DesktopSurface::last_snapshot() const { return last_snapshot_.copy(); }

void DesktopSurface::snapshot_listener(const std::string& payload) {
  auto read = ipc::read_snapshot(payload);
  if (!read) {
    tavo_core::log::warn(kLogTarget, "snapshot event not readable: {}", read.error());
    return;
  }
  on_snapshot(std::make_shared<const ipc::AppSnapshot>(std::move(read).value()));
}

void DesktopSurface::on_snapshot(std::shared_ptr<const ipc::AppSnapshot> next) {
  std::shared_ptr<const ipc::AppSnapshot> previous;
  {
    auto kept = last_snapshot_.lock();
    previous = std::exchange(*kept, next);
  }
  if (!previous) previous = std::make_shared<const ipc::AppSnapshot>();
  const bool after_stand_in = stand_in_kept_.exchange(false);
  if (!after_stand_in && starts_hide_panel(*previous, *next)) dispatch(panel::event::TimerStarted{});
  if (previous->settings.panel_mode != next->settings.panel_mode) refresh_panel_mode();
  for (const auto& apply : snapshot_listeners_.copy()) apply(next);
  if (tick_keys(*previous) != tick_keys(*next)) {
    for (const auto& wake : tick_listeners_.copy()) wake();
  }
}

void DesktopSurface::keep_first_snapshot(std::shared_ptr<const ipc::AppSnapshot> first) {
  *last_snapshot_.lock() = std::move(first);
  stand_in_kept_.store(true);
}

void DesktopSurface::on_tick_keys_changed(std::function<void()> wake) { tick_listeners_.lock()->push_back(std::move(wake)); }

void DesktopSurface::on_snapshot_applied(std::function<void(std::shared_ptr<const ipc::AppSnapshot>)> apply) {
  snapshot_listeners_.lock()->push_back(std::move(apply));
}

bool DesktopSurface::refresh_panel_mode() {
  const auto kept = last_snapshot_.copy();
  const auto setting = kept ? kept->settings.panel_mode : options_.panel_mode_setting;
  const ipc::PanelMode next = decide_panel_mode(profile_.copy(), setting);
  const ipc::PanelMode old = std::exchange(*mode_.lock(), next);
  if (old == next) return false;
  tavo_core::log::info(kLogTarget, "panel behaviour: {} → {}", mode_name(old), mode_name(next));
  dispatch(panel::event::SetPolicy{next});
  post([weak = weak_from_this(), next](tavo_shell::App& app) {
    auto self = weak.lock();
    if (!self) return;
    panel::apply_mode(app, next == ipc::PanelMode::window);
    self->placement_.lock()->placed_in_window_mode = false;
  });
  if (options_.hooks.request_snapshot) options_.hooks.request_snapshot();
  return true;
}

bool DesktopSurface::panel_page_is_ready() const { return page_.lock()->ready; }

bool DesktopSurface::is_in_use() const { return surface::panel_in_use(dispatch_->state(), dispatch_->now()); }

// ---- the panel page ----

void DesktopSurface::emit_overlay(tavo_shell::App& app, ipc::PanelOverlay kind, const std::optional<std::string>& entry_id) {
  app.emit_to(kPanelLabel, "panel://open-overlay", ipc::result_text(ipc::PanelOverlayPayload{kind, entry_id}));
}

void DesktopSurface::panel_ready() {
  std::vector<std::pair<std::optional<std::string>, ipc::PanelOverlay>> overlays;
  {
    auto page = page_.lock();
    page->ready = true;
    overlays = std::exchange(page->pending_overlays, {});
  }
  const bool visible = dispatch_->state().visible;
  const auto shown = placement_.copy().last_shown;
  tavo_core::log::debug(panel::kLogTarget, "panel page ready ({} overlay(s) waiting)", overlays.size());
  post([weak = weak_from_this(), visible, shown, overlays](tavo_shell::App& app) {
    auto self = weak.lock();
    if (!self) return;
    if (visible && shown) app.emit_to(kPanelLabel, "panel://shown", ipc::result_text(*shown));
    for (const auto& [entry_id, kind] : overlays) self->emit_overlay(app, kind, entry_id);
  });
}

void DesktopSurface::panel_report_height(double height) {
  if (!std::isfinite(height) || height <= 0) return;
  tavo_core::log::debug(panel::kLogTarget, "panel height reported: {}", height);
  {
    auto placement = placement_.lock();
    if (std::abs(placement->height - height) <= 0.5) return;
    placement->height = height;
  }
  post([weak = weak_from_this()](tavo_shell::App& app) {
    auto self = weak.lock();
    if (!self || !app.has_window(kPanelLabel)) return;
    if (self->mode_.copy() == ipc::PanelMode::window && !app.is_visible(kPanelLabel).value_or(false)) return;
    self->place_panel(app);
    if (self->dispatch_->state().visible && self->options_.hooks.panel_rect) {
      self->options_.hooks.panel_rect(app, self->placement_.copy().panel_rect);
    }
  });
}

void DesktopSurface::open_overlay(ipc::PanelOverlay kind, std::optional<std::string> entry_id,
                                  ipc::PanelOpenReason reason) {
  dispatch(panel::event::Ensure{reason});
  tavo_core::log::debug(panel::kLogTarget, "panel overlay {}", overlay_name(kind));
  {
    auto page = page_.lock();
    if (!page->ready) {
      page->pending_overlays.emplace_back(std::move(entry_id), kind);
      return;
    }
  }
  post([weak = weak_from_this(), kind, entry_id](tavo_shell::App& app) {
    if (auto self = weak.lock()) self->emit_overlay(app, kind, entry_id);
  });
}

void DesktopSurface::set_title(std::string text) {
  {
    auto placement = placement_.lock();
    if (placement->title == text) return;
    placement->title = text;
  }
  post([text](tavo_shell::App& app) { app.set_title(kPanelLabel, text); });
}

void DesktopSurface::close_with_hint() {
  dispatch(panel::event::Hide{ipc::PanelHideReason::close});
  if (mode_.copy() == ipc::PanelMode::popover) return;
  if (!options_.hooks.take_close_hint || !options_.hooks.take_close_hint()) return;
  if (!options_.hooks.notify_close_hint) return;
  const bool active = [&] {
    const auto state = hotkey_state("en");
    return state.status == ipc::HotkeyStatus::active || state.status == ipc::HotkeyStatus::active_portal;
  }();
  options_.hooks.notify_close_hint(active);
}

PanelPlacement DesktopSurface::placement() const { return placement_.copy(); }

}  // namespace tavo_app::surface
