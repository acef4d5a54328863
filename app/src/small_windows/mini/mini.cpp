#include "small_windows/mini/mini.hpp"

#include <fmt/format.h>

#include <cmath>

#include "small_windows/mini/state_view.hpp"
#include "small_windows/nudge/nudge.hpp"
#include "small_windows/window_frame_offset.hpp"
#include "tavo_app/ipc/diagnostic.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_app/tray/background.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/app.hpp"
#include "tavo_shell/desktop.hpp"

namespace tavo_app::surface::mini {

namespace placement = windows::placement;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kAdoptAfterPlace = 501ms;   // a move this soon after a placement may be the manager's offset
constexpr auto kQuietAfterShow = 1000ms;   // moves right after a show are the manager's
constexpr auto kForcedQuiet = 1500ms;
constexpr auto kDragQuiet = 500ms;
constexpr auto kMoveDebounce = 400ms;
constexpr auto kScaleSettle = 100ms;
constexpr double kOwnMove = 2;       // pixels: a move this close to the requested spot is the program's own
constexpr double kLearnOffset = 64;  // pixels: at most this is learned as the manager's origin offset

std::string corner_name(state::PlacementCorner corner) {
  switch (corner) {
    case state::PlacementCorner::top_left: return "TopLeft";
    case state::PlacementCorner::top_right: return "TopRight";
    case state::PlacementCorner::bottom_left: return "BottomLeft";
    case state::PlacementCorner::bottom_right: return "BottomRight";
  }
  return "BottomRight";
}

std::string placement_dump(const std::optional<state::MiniPlacement>& p) {
  if (!p) return "None";
  return "Some(" +
         diagnostic_record("MiniPlacement", {{"corner", corner_name(p->corner)},
                                             {"monitor", p->monitor ? "Some(" + diagnostic_text(*p->monitor) + ")" : "None"},
                                             {"taskbar", p->taskbar ? "true" : "false"},
                                             {"dx", fmt::format("{}", p->dx)},
                                             {"dy", fmt::format("{}", p->dy)}}) +
         ")";
}

bool intersects(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

void post(const MiniTimer& mini, std::function<void(tavo_shell::App&)> work) {
  if (mini.deps.main) (void)mini.deps.main->post(std::move(work));
}

double window_scale(const tavo_shell::App& app) {
  const auto s = tavo_shell::desktop::scale_factor(app, kLabel);
  return s && *s > 0 ? *s : 1;
}

// Physical pixels to the toolkit's units.
void move_window(tavo_shell::App& app, std::string_view label, double x, double y) {
  const auto offset = window_frame_offset(app, label);
  const auto s = tavo_shell::desktop::scale_factor(app, label).value_or(1);
  app.set_position(label, tavo_shell::Position{placement::to_coordinate((x - offset.x) / s),
                                               placement::to_coordinate((y - offset.y) / s)});
}

void replace_nudge(const MiniTimer& mini) {
  std::shared_ptr<nudge::NudgeWindow> card;
  {
    std::lock_guard lock(mini.mutex);
    card = mini.nudge.lock();
  }
  if (card) nudge::replace_if_visible(card);
}

void drag_start(tavo_shell::App& app, MiniTimer& mini) {
  const auto cursor = tavo_shell::desktop::pointer_position(app);
  auto m = lock_state(mini);
  std::optional<Point> grab;
  if (cursor && !m->press_point && m->placed_rect && !(cursor->x == 0 && cursor->y == 0)) {
    grab = Point{cursor->x - m->placed_rect->x, cursor->y - m->placed_rect->y};
  }
  auto pair = [](const std::optional<Point>& p) {
    return p ? fmt::format("Some(({}, {}))", p->x, p->y) : std::string("None");
  };
  tavo_core::log::debug(kLogTarget, "mini timer drag start press={} grab={}", pair(m->press_point), pair(grab));
  m->drag = MiniDrag{m->press_point, grab};
}

void drag_move(tavo_shell::App& app, MiniTimer& mini, double dx, double dy) {
  const auto cursor = tavo_shell::desktop::pointer_position(app);
  const auto rects = monitor_rects(app);
  const bool has_window = app.has_window(kLabel);
  Point target;
  {
    auto m = lock_state(mini);
    if (!m->drag || !m->placed_rect || !has_window) return;
    const double s = m->placed_monitor ? placement::scale_of(*m->placed_monitor) : 1;
    std::optional<Point> aimed;
    if (cursor) aimed = drag_target({static_cast<double>(cursor->x), static_cast<double>(cursor->y)}, *m->drag, s, rects);
    target = aimed.value_or(Point{m->placed_rect->x + dx * s, m->placed_rect->y + dy * s});
    target = {std::round(target.x), std::round(target.y)};
    m->placed_rect->x = target.x;
    m->placed_rect->y = target.y;
    m->set_position = target;
    m->placed_at = Clock::now();
  }
  move_window(app, kLabel, target.x, target.y);
}

void drag_end(tavo_shell::App& app, const MiniTimerPtr& mini) {
  const auto cursor = tavo_shell::desktop::pointer_position(app);
  const auto rects = monitor_rects(app);
  {
    auto m = lock_state(*mini);
    m->ignore_moves_until = Clock::now() + kDragQuiet;
    auto drag = std::move(m->drag);
    m->drag.reset();
    if (!drag) return;
    const double s = m->placed_monitor ? placement::scale_of(*m->placed_monitor) : 1;
    if (cursor && m->placed_rect) {
      if (auto aimed = drag_target({static_cast<double>(cursor->x), static_cast<double>(cursor->y)}, *drag, s, rects)) {
        m->placed_rect->x = std::round(aimed->x);
        m->placed_rect->y = std::round(aimed->y);
      }
    }
  }
  adopt_current_position(app, mini);
}

// The pill's state for the page from the kept snapshot (the idle one before the first).
ipc::MiniTimerView current_view(const MiniTimer& mini) {
  std::shared_ptr<const ipc::AppSnapshot> snapshot;
  bool opens_down = false;
  {
    std::lock_guard lock(mini.mutex);
    snapshot = mini.snapshot;
    opens_down = mini.mini.opens_down;
  }
  ipc::MiniTimerView view;
  if (snapshot) view = build_state(*snapshot, mini.deps.now());
  set_opens_down(view, opens_down);
  return view;
}

}  // namespace

MiniTimerPtr make_mini_timer(Deps deps) { return std::make_shared<MiniTimer>(std::move(deps)); }

LockedMini lock_state(MiniTimer& mini) { return LockedMini{std::unique_lock(mini.mutex), mini.mini}; }

std::vector<MonitorRect> monitor_rects(const tavo_shell::App& app) {
  std::vector<MonitorRect> out;
  for (const auto& m : tavo_shell::desktop::monitors(app)) {
    out.push_back({m.name, static_cast<double>(m.x), static_cast<double>(m.y), static_cast<double>(m.width),
                   static_cast<double>(m.height), static_cast<double>(m.work_x), static_cast<double>(m.work_y),
                   static_cast<double>(m.work_width), static_cast<double>(m.work_height), m.scale});
  }
  return out;
}

std::optional<MonitorRect> default_monitor(const tavo_shell::App& app) {
  const auto all = tavo_shell::desktop::monitors(app);
  const auto rects = monitor_rects(app);
  for (std::size_t i = 0; i < all.size() && i < rects.size(); ++i) {
    if (all[i].primary) return rects[i];
  }
  if (!rects.empty()) return rects.front();
  return std::nullopt;
}

void set_nudge(MiniTimer& mini, std::weak_ptr<nudge::NudgeWindow> card) {
  std::lock_guard lock(mini.mutex);
  mini.nudge = std::move(card);
}

void apply_snapshot(const MiniTimerPtr& mini, std::shared_ptr<const ipc::AppSnapshot> snapshot) {
  {
    std::lock_guard lock(mini->mutex);
    mini->snapshot = std::move(snapshot);
  }
  reconcile_window(mini);
}

void reconcile_window(const MiniTimerPtr& mini) {
  bool destroy = false;
  std::optional<std::uint64_t> start;
  {
    std::lock_guard lock(mini->mutex);
    auto& m = mini->mini;
    const bool wanted = mini->deps.availability == ipc::MiniTimerAvailability::available && mini->snapshot &&
                        mini->snapshot->settings.mini_timer.enabled;
    if (!wanted || m.torn_down) {
      destroy = m.window == WindowLife::created;
    } else if (m.window == WindowLife::none) {
      m.window = WindowLife::creating;
      start = ++m.create_generation;
    }
  }
  if (destroy) post(*mini, [mini](tavo_shell::App& app) { destroy_window(app, mini); });
  if (start) {
    if (mini->deps.run_blocking) {
      mini->deps.run_blocking(
          [weak = std::weak_ptr<MiniTimer>(mini), generation = *start] { create_window_thread(weak, generation); });
    } else {
      tavo_core::log::warn(kLogTarget, "mini timer: no runtime to create the window on");
      lock_state(*mini)->window = WindowLife::none;
    }
  }
  publish_state(mini);
}

tavo_core::Result<void, std::string> build_window(tavo_shell::App& app, const MiniTimer& mini) {
  if (app.has_window(kLabel)) return {};
  tavo_shell::WindowConfig config;
  config.label = std::string(kLabel);
  config.title = "Tavo";
  config.url = mini.deps.page;
  config.width = 200;
  config.height = 32;
  config.visible = false;
  config.decorations = false;
  config.always_on_top = true;
  config.skip_taskbar = true;
  config.skip_pager = true;
  config.accept_focus = false;
  // The pill stays a utility window: its placement and stacking are checked under that type.
  config.type = tavo_shell::WindowType::utility;
  config.background = tavo_shell::Rgb{0x0F, 0x13, 0x30};
  // The page tells the native pill from one drawn inside another window by this global.
  config.init_script = "window.__TAVO_MINI_FRAME__ = \"native\";";
  return app.create_window(config);
}

namespace {

// The page stayed silent for the ready wait: the pill is presented anyway.
void present_when_silent(const std::weak_ptr<MiniTimer>& weak, std::uint64_t generation) {
  auto mini = weak.lock();
  if (!mini) return;
  {
    auto m = lock_state(*mini);
    if (m->window != WindowLife::created || m->create_generation != generation || (m->ready && m->size_reported)) return;
    m->ready = m->size_reported = true;
  }
  tavo_core::log::warn(kLogTarget, "mini timer page did not report ready/size — presenting anyway");
  apply_visibility_on_main(mini);
}

}  // namespace

void create_window_thread(std::weak_ptr<MiniTimer> weak, std::uint64_t generation) {
  auto mini = weak.lock();
  if (!mini) return;
  // The saved placement is read here, off the main thread, and kept with the record.
  if (!mini->saved_loaded.load()) {
    std::optional<state::MiniPlacement> saved;
    if (auto state = mini->deps.state ? mini->deps.state() : nullptr) saved = state->runtime().mini_timer.placement;
    std::lock_guard lock(mini->mutex);
    mini->saved = saved;
    mini->saved_loaded.store(true);
  }
  auto posted = mini->deps.main ? mini->deps.main->post([weak, generation](tavo_shell::App& app) {
    auto mini = weak.lock();
    if (!mini) return;
    {
      auto m = lock_state(*mini);
      if (m->create_generation != generation || m->window != WindowLife::creating) return;
    }
    const auto result = build_window(app, *mini);
    {
      auto m = lock_state(*mini);
      if (!result) {
        m->window = WindowLife::none;
      } else {
        m->window = WindowLife::created;
        m->ready = m->size_reported = m->shown = false;
        m->last_state.reset();
        m->placed_rect.reset();
        m->placed_monitor.reset();
      }
    }
    if (!result) {
      tavo_core::log::error(kLogTarget, "mini timer window unavailable: {}", result.error());
    } else {
      tavo_core::log::info(kLogTarget, "mini timer window created (Floating)");
      place(app, mini);
      foreground_is_fullscreen(app, mini);
    }
    if (!result) return;
    reconcile_window(mini);
    run_deferred(mini->deps.run_after, mini->deps.ready_wait, nullptr,
                 [weak, generation] { present_when_silent(weak, generation); });
  }) : tavo_core::Result<void, std::string>{tavo_core::err(std::string("no shell"))};
  if (!posted) {
    auto m = lock_state(*mini);
    if (m->create_generation == generation) m->window = WindowLife::none;
  }
}

void apply_visibility(tavo_shell::App& app, const MiniTimerPtr& mini) {
  bool want = false;
  {
    std::lock_guard lock(mini->mutex);
    auto& m = mini->mini;
    if (m.window != WindowLife::created || !m.ready || !m.size_reported) return;
    const bool overlap = m.placed_rect && m.panel_rect && intersects(*m.placed_rect, *m.panel_rect);
    const auto* s = mini->snapshot.get();
    const bool hidden = mini->deps.availability != ipc::MiniTimerAvailability::available || !s ||
                        !s->settings.mini_timer.enabled || !s->onboarding.completed ||
                        (s->settings.mini_timer.hide_when_idle && s->timers.empty()) || m.fullscreen_in_front ||
                        (m.panel_open && overlap) || m.torn_down;
    want = !hidden;
    if (want == m.shown) return;
    m.shown = want;
    if (want) m.shown_at = Clock::now();
  }
  if (!app.has_window(kLabel)) return;
  if (want) {
    tavo_shell::desktop::show_without_activation(app, kLabel);
    ensure_fullscreen_watcher(mini);
  } else {
    app.hide(kLabel);
  }
  replace_nudge(*mini);
  tavo_core::log::info(kLogTarget, "mini timer {} (Floating)", want ? "shown" : "hidden");
}

void apply_visibility_on_main(const MiniTimerPtr& mini) {
  post(*mini, [mini](tavo_shell::App& app) { apply_visibility(app, mini); });
}

void destroy_window(tavo_shell::App& app, const MiniTimerPtr& mini) {
  {
    auto m = lock_state(*mini);
    m->window = WindowLife::none;
    m->ready = m->size_reported = m->shown = m->move_pending = m->fullscreen_in_front = false;
    m->last_state.reset();
    m->placed_rect.reset();
    m->placed_monitor.reset();
    m->placed_monitor_name.reset();
    m->set_position.reset();
    m->drag.reset();
    m->placed_at.reset();
    m->wm_offset = {};
    m->asked_again = false;
  }
  if (app.has_window(kLabel) && !app.destroy(kLabel)) {
    tavo_core::log::warn(kLogTarget, "mini timer: destroy failed: {}", "the shell refused");
  }
  stop_fullscreen_watcher(*mini);
  tavo_core::log::info(kLogTarget, "mini timer window destroyed");
  replace_nudge(*mini);
}

void tear_down(const MiniTimerPtr& mini) {
  lock_state(*mini)->torn_down = true;
  reconcile_window(mini);
}

void publish_state(const MiniTimerPtr& mini) {
  {
    std::lock_guard lock(mini->mutex);
    if (mini->mini.window != WindowLife::created || !mini->snapshot) return;
  }
  const auto view = current_view(*mini);
  const std::string text = ipc::mini_timer_view_text(view);
  std::optional<std::uint64_t> seq;
  {
    auto m = lock_state(*mini);
    if (m->ready && m->last_state != text) {
      m->last_state = text;
      seq = ++m->state_seq;
    }
  }
  if (seq) {
    tavo_core::log::debug(kLogTarget, "mini://state #{}: {} {} {} dot(s)", *seq,
                          view.task ? fmt::format("Some({})", view.task->size()) : "None",
                          view.time ? fmt::format("Some({})", *view.time) : "None", view.dot_colors.size());
    if (mini->deps.main) {
      if (auto sent = mini->deps.main->emit_to(kLabel, "mini://state", text); !sent) {
        tavo_core::log::warn(kLogTarget, "emit mini://state: {}", sent.error());
      }
    }
  }
  apply_visibility_on_main(mini);
}

ipc::MiniTimerView mini_timer_ready(const MiniTimerPtr& mini) {
  const auto view = current_view(*mini);
  {
    auto m = lock_state(*mini);
    m->ready = true;
    m->last_state = ipc::mini_timer_view_text(view);
  }
  apply_visibility_on_main(mini);
  return view;
}

void mini_timer_report_size(const MiniTimerPtr& mini, double width, double height) {
  if (!std::isfinite(width) || width <= 0) return;
  const double h = std::isfinite(height) ? std::clamp(height, 32.0, 480.0) : 32.0;
  bool first = false;
  {
    auto m = lock_state(*mini);
    if (m->size_reported && std::abs(m->reported_width - width) <= 0.5 && std::abs(m->reported_height - h) <= 0.5) return;
    first = !m->size_reported;
    m->reported_width = width;
    m->reported_height = h;
    m->size_reported = true;
  }
  tavo_core::log::debug(kLogTarget, "mini timer width {}", width);
  post(*mini, [mini, width, h, first](tavo_shell::App& app) {
    std::optional<std::pair<Rect, MonitorRect>> in_place;
    bool dragging = false;
    {
      auto m = lock_state(*mini);
      dragging = m->drag.has_value();
      if (dragging && m->placed_rect && m->placed_monitor) {
        in_place.emplace(placement::resize_in_place(*m->placed_rect, width, h, *m->placed_monitor), *m->placed_monitor);
      }
    }
    if (!dragging) place(app, mini);
    if (in_place) apply_placement(app, mini, in_place->first, in_place->second);
    if (first) apply_visibility(app, mini);
  });
}

void mini_timer_reset_position(const MiniTimerPtr& mini) {
  save_placement(mini, std::nullopt);
  tavo_core::log::info(kLogTarget, "mini timer position reset");
  lock_state(*mini)->placed_monitor.reset();
  post(*mini, [mini](tavo_shell::App& app) { place(app, mini); });
}

void mini_timer_pointer(const MiniTimerPtr& mini, ipc::MiniPointerPhase phase, double dx, double dy) {
  using P = ipc::MiniPointerPhase;
  switch (phase) {
    case P::down: {
      {
        auto m = lock_state(*mini);
        if (std::isfinite(dx) && std::isfinite(dy)) {
          m->press_point = Point{dx, dy};
        } else {
          m->press_point.reset();
        }
      }
      if (mini->deps.panel_pointer) mini->deps.panel_pointer(true);
      break;
    }
    case P::up:
      if (mini->deps.panel_pointer) mini->deps.panel_pointer(false);
      break;
    case P::drag_start:
      post(*mini, [mini](tavo_shell::App& app) { drag_start(app, *mini); });
      break;
    case P::drag_move:
      post(*mini, [mini, dx, dy](tavo_shell::App& app) { drag_move(app, *mini, dx, dy); });
      break;
    case P::drag_end:
      post(*mini, [mini](tavo_shell::App& app) { drag_end(app, mini); });
      break;
  }
}

std::optional<state::MiniPlacement> saved_placement(const MiniTimer& mini) {
  std::lock_guard lock(mini.mutex);
  return mini.saved;
}

void save_placement(const MiniTimerPtr& mini, std::optional<state::MiniPlacement> placement) {
  {
    std::lock_guard lock(mini->mutex);
    if (mini->saved == placement) return;
    mini->saved = placement;
    mini->saved_loaded.store(true);
  }
  tavo_core::log::info(kLogTarget, "mini timer placement saved: {}", placement_dump(placement));
  auto write = [state_of = mini->deps.state, placement] {
    if (auto state = state_of ? state_of() : nullptr) {
      state->update_runtime([&](state::PersistedRuntime& runtime) { runtime.mini_timer.placement = placement; });
    }
  };
  if (mini->deps.run_blocking) mini->deps.run_blocking(std::move(write));
}

std::optional<Resolved> resolve_placement(const tavo_shell::App& app, const MiniTimer& mini) {
  return placement::resolve_placement(saved_placement(mini), monitor_rects(app), default_monitor(app));
}

void place(tavo_shell::App& app, const MiniTimerPtr& mini) {
  double width = 0;
  double height = 0;
  {
    auto m = lock_state(*mini);
    if (m->drag || m->window != WindowLife::created) return;
    width = m->reported_width;
    height = m->reported_height;
  }
  if (!app.has_window(kLabel)) return;
  const auto resolved = resolve_placement(app, *mini);
  if (!resolved) return;
  const auto placed = placement::place_rect(*resolved, saved_placement(*mini),
                                            placement::pill_size(width, height, placement::scale_of(resolved->monitor)),
                                            std::nullopt);
  bool changed = false;
  {
    auto m = lock_state(*mini);
    changed = m->opens_down != placed.opens_down;
    m->opens_down = placed.opens_down;
  }
  if (changed) publish_state(mini);
  apply_placement(app, mini, placed.rect, resolved->monitor);
}

void apply_placement(tavo_shell::App& app, const MiniTimerPtr& mini, const Rect& rect, const MonitorRect& monitor) {
  bool shown = false;
  {
    auto m = lock_state(*mini);
    if (m->placed_rect == rect && m->placed_monitor == monitor) return;
    m->placed_rect = rect;
    m->placed_monitor = monitor;
    m->placed_monitor_name = monitor.name;
    m->set_position = Point{rect.x, rect.y};
    m->placed_at = Clock::now();
    m->move_pending = false;
    m->asked_again = false;
    shown = m->shown;
  }
  tavo_core::log::debug(kLogTarget, "mini timer at {},{} {}×{}", rect.x, rect.y, rect.width, rect.height);
  const double s = window_scale(app);
  app.set_size(kLabel, tavo_shell::Size{std::max(1, placement::to_coordinate(rect.width / s)),
                                        std::max(1, placement::to_coordinate(rect.height / s))});
  move_window(app, kLabel, rect.x, rect.y);
  apply_visibility(app, mini);
  if (shown) replace_nudge(*mini);
}

void adopt_current_position(tavo_shell::App& app, const MiniTimerPtr& mini) {
  std::optional<Rect> rect;
  double reported_width = 0;
  {
    auto m = lock_state(*mini);
    m->move_pending = false;
    rect = m->placed_rect;
    reported_width = m->reported_width;
  }
  if (!rect) return;
  const auto rects = monitor_rects(app);
  auto monitor = placement::monitor_containing(rects, {rect->x + rect->width / 2, rect->y + rect->height / 2});
  if (!monitor) monitor = default_monitor(app);
  if (!monitor) return;
  const auto adopted = placement::adopt_rect(*rect, reported_width, *monitor, std::nullopt);
  save_placement(mini, adopted.placement);
  lock_state(*mini)->placed_rect.reset();
  if (adopted.snapped) {
    apply_placement(app, mini, *adopted.snapped, *monitor);
  } else {
    place(app, mini);
  }
}

void force_replace(tavo_shell::App& app, const MiniTimerPtr& mini) {
  bool created = false;
  {
    auto m = lock_state(*mini);
    m->placed_monitor.reset();
    m->ignore_moves_until = Clock::now() + kForcedQuiet;
    ++m->move_generation;
    m->move_pending = false;
    created = m->window == WindowLife::created;
  }
  if (created) place(app, mini);
}

void replace_on_display_change(const MiniTimerPtr& mini) {
  post(*mini, [mini](tavo_shell::App& app) {
    std::optional<MonitorRect> placed;
    {
      auto m = lock_state(*mini);
      if (m->window != WindowLife::created) return;
      placed = m->placed_monitor;
    }
    const auto resolved = resolve_placement(app, *mini);
    if (resolved && placed && *placed == resolved->monitor) return;
    tavo_core::log::debug(kLogTarget, "mini timer: display geometry changed — re-placing");
    force_replace(app, mini);
  });
}

void suppress_move_adoption(MiniTimer& mini) {
  auto m = lock_state(mini);
  m->ignore_moves_until = Clock::now() + kForcedQuiet;
  ++m->move_generation;
  m->move_pending = false;
}

void on_moved(tavo_shell::App& app, const MiniTimerPtr& mini, tavo_shell::Position outer) {
  const auto offset = window_frame_offset(app, kLabel);
  const double s = window_scale(app);
  const Point client{outer.x * s + offset.x, outer.y * s + offset.y};
  std::uint64_t generation = 0;
  std::optional<Point> ask_again;
  {
    auto m = lock_state(*mini);
    if (m->window != WindowLife::created || m->drag) return;
    generation = ++m->move_generation;
    m->move_pending = false;
    const auto now = Clock::now();
    const bool recent = m->placed_at && now - *m->placed_at < kAdoptAfterPlace;
    if (m->set_position) {
      const double ddx = client.x - (m->set_position->x + m->wm_offset.x);
      const double ddy = client.y - (m->set_position->y + m->wm_offset.y);
      if (std::abs(ddx) <= kOwnMove && std::abs(ddy) <= kOwnMove) return;
      const double rx = client.x - m->set_position->x;
      const double ry = client.y - m->set_position->y;
      if (recent && std::abs(rx) <= kLearnOffset && std::abs(ry) <= kLearnOffset) {
        m->wm_offset = {rx, ry};
        tavo_core::log::debug(kLogTarget, "mini timer: window manager reports origin offset ({}, {}) — learned", rx, ry);
        // A manager still taking the window on when it was moved may have put it elsewhere
        // once: the place is asked for once more, as a fresh placement. A manager that really
        // adds the offset answers the same, which is then the program's own move.
        if (m->asked_again) return;
        m->asked_again = true;
        m->placed_at = now;
        ask_again = m->set_position;
      }
    }
    if (!ask_again) {
      if (m->placed_rect) {
        m->placed_rect->x = client.x - m->wm_offset.x;
        m->placed_rect->y = client.y - m->wm_offset.y;
      }
      if (m->shown_at && now - *m->shown_at < kQuietAfterShow) return;
      if ((m->ignore_moves_until && now < *m->ignore_moves_until) || !m->shown) return;
      m->move_pending = true;
    }
  }
  if (ask_again) {
    move_window(app, kLabel, ask_again->x, ask_again->y);
    return;
  }
  adopt_move_later(mini, generation);
}

void adopt_move_later(std::weak_ptr<MiniTimer> weak, std::uint64_t generation) {
  auto later = weak.lock();
  if (!later) return;
  // Only the last of several moves within the debounce is adopted.
  run_deferred(
      later->deps.run_after, kMoveDebounce,
      [weak, generation] {
        auto mini = weak.lock();
        return mini && lock_state(*mini)->move_generation == generation;
      },
      [weak, generation] {
        if (auto mini = weak.lock()) {
          post(*mini, [mini, generation](tavo_shell::App& app) { adopt_after_move(app, mini, generation); });
        }
      });
}

void adopt_after_move(tavo_shell::App& app, const MiniTimerPtr& mini, std::uint64_t generation) {
  if (lock_state(*mini)->move_generation != generation) return;
  tavo_core::log::info(kLogTarget, "mini timer moved by the window manager — adopting");
  adopt_current_position(app, mini);
}

void on_scale_changed(const MiniTimerPtr& mini) {
  adopt_scale_later(mini);
}

void adopt_scale_later(std::weak_ptr<MiniTimer> weak) {
  auto later = weak.lock();
  if (!later) return;
  run_deferred(later->deps.run_after, kScaleSettle, nullptr, [weak] {
    if (auto mini = weak.lock()) post(*mini, [mini](tavo_shell::App& app) { adopt_after_scale_change(app, mini); });
  });
}

void adopt_after_scale_change(tavo_shell::App& app, const MiniTimerPtr& mini) {
  bool adopt = false;
  {
    auto m = lock_state(*mini);
    if (m->window != WindowLife::created || m->drag) return;
    adopt = m->move_pending;
    if (adopt) {
      ++m->move_generation;
      m->move_pending = false;
    }
  }
  if (adopt) {
    tavo_core::log::info(kLogTarget, "mini timer moved to another DPI — adopting");
    adopt_current_position(app, mini);
  } else {
    force_replace(app, mini);
  }
}

void on_window_event(tavo_shell::App& app, const MiniTimerPtr& mini, tavo_shell::WindowEvent& event) {
  if (event.label != kLabel) return;
  switch (event.kind) {
    case tavo_shell::WindowEventKind::moved:
      on_moved(app, mini, event.position);
      break;
    case tavo_shell::WindowEventKind::scale_factor_changed:
      on_scale_changed(mini);
      break;
    case tavo_shell::WindowEventKind::close_requested: {
      // Closing the pill switches the mini timer off, off the main thread (the settings file).
      event.prevent_close = true;
      bool enabled = false;
      {
        std::lock_guard lock(mini->mutex);
        enabled = mini->snapshot && mini->snapshot->settings.mini_timer.enabled;
      }
      if (!enabled || !mini->deps.run_blocking) break;
      mini->deps.run_blocking([state_of = mini->deps.state, effects = mini->deps.settings_effects] {
        if (auto state = state_of ? state_of() : nullptr) toggle_in_background(std::move(state), effects);
      });
      break;
    }
    default:
      break;
  }
}

void toggle_from_tray(const state::AppState& state, orchestrator::settings::SettingsEffects* effects) {
  settings::MiniTimerSettings next = state.settings().mini_timer;
  tavo_core::log::info(kLogTarget, "mini timer {} from the tray menu", next.enabled ? "off" : "on");
  next.enabled = !next.enabled;
  settings::SettingsPatch patch;
  patch.mini_timer = next;
  if (auto applied = orchestrator::settings::apply_settings(state, patch, effects); !applied) {
    tavo_core::log::warn(kLogTarget, "mini timer setting: {}", applied.error());
  }
}

void toggle_in_background(std::shared_ptr<state::AppState> state,
                          std::shared_ptr<orchestrator::settings::SettingsEffects> effects) {
  if (state) toggle_from_tray(*state, effects.get());
}

void foreground_is_fullscreen(tavo_shell::App& app, const MiniTimerPtr& mini) {
  std::optional<Rect> rect;
  {
    auto m = lock_state(*mini);
    if (m->window != WindowLife::created) return;
    rect = m->placed_rect;
  }
  if (!ensure_fullscreen_watcher(mini)) {
    set_fullscreen_in_front(app, mini, false);
    return;
  }
  if (!rect || !app.has_window(kLabel)) return;
  // The placed rectangle's monitor, not the window's: a hidden window has none.
  const tavo_shell::Position centre{placement::to_coordinate(rect->x + rect->width / 2),
                                    placement::to_coordinate(rect->y + rect->height / 2)};
  if (const auto fills = tavo_shell::desktop::foreground_fills_monitor_at(app, centre)) {
    set_fullscreen_in_front(app, mini, *fills);
  }
}

void set_fullscreen_in_front(tavo_shell::App& app, const MiniTimerPtr& mini, bool in_front) {
  {
    auto m = lock_state(*mini);
    if (m->fullscreen_in_front == in_front) return;
    m->fullscreen_in_front = in_front;
  }
  tavo_core::log::info(kLogTarget, "mini timer: full-screen app {}", in_front ? "in front" : "gone");
  apply_visibility(app, mini);
  if (in_front) {
    ensure_fullscreen_watcher(mini);
  } else {
    // The full-screen program left: the pill goes back above the others.
    reassert_topmost(app, mini);
  }
}

bool ensure_fullscreen_watcher(const MiniTimerPtr& mini) {
  std::lock_guard lock(mini->watch_mutex);
  if (mini->watch) return true;
  if (mini->watch_missing) return false;
  if (mini->deps.watch_front && mini->deps.main) {
    auto relay = std::make_shared<WatchRelay>();
    relay->mini = mini;
    relay->main = mini->deps.main;
    mini->watch = mini->deps.watch_front(
        [relay](tavo_platform::foreground::FrontChange change) { watch_placement(relay, change); });
  }
  if (mini->watch) return true;
  mini->watch_missing = true;
  tavo_core::log::info(kLogTarget, "mini timer: no full-screen watch on this desktop; the pill stays up");
  return false;
}

void watch_placement(const std::shared_ptr<WatchRelay>& relay, tavo_platform::foreground::FrontChange change) {
  if (change == tavo_platform::foreground::FrontChange::ended) {
    (void)relay->main->post([weak = relay->mini](tavo_shell::App& app) {
      auto mini = weak.lock();
      if (!mini) return;
      std::unique_ptr<tavo_platform::foreground::FrontSubscription> ended;
      {
        std::lock_guard lock(mini->watch_mutex);
        ended = std::move(mini->watch);
        mini->watch_missing = true;
      }
      tavo_core::log::info(kLogTarget, "mini timer: the full-screen watch ended; the pill stays up");
      set_fullscreen_in_front(app, mini, false);
    });
    return;
  }
  if (relay->check_posted.exchange(true)) return;
  (void)relay->main->post([relay](tavo_shell::App& app) {
    relay->check_posted.store(false);
    if (auto mini = relay->mini.lock()) foreground_is_fullscreen(app, mini);
  });
}

void stop_fullscreen_watcher(MiniTimer& mini) {
  std::unique_ptr<tavo_platform::foreground::FrontSubscription> watch;
  std::lock_guard lock(mini.watch_mutex);
  watch = std::move(mini.watch);
  // The next window asks again; the tracker refuses a watch that ended.
  mini.watch_missing = false;
}

void reassert_topmost(tavo_shell::App& app, const MiniTimerPtr& mini) {
  {
    auto m = lock_state(*mini);
    if (!m->shown || m->panel_open || m->fullscreen_in_front) return;
  }
  if (app.has_window(kLabel)) tavo_shell::desktop::show_without_activation(app, kLabel);
}

void set_panel_state(const MiniTimerPtr& mini, bool open, std::optional<Rect> rect) {
  {
    auto m = lock_state(*mini);
    m->panel_open = open;
    m->panel_rect = open ? rect : std::nullopt;
  }
  apply_visibility_on_main(mini);
}

std::optional<Rect> shown_rect(const MiniTimer& mini) {
  std::lock_guard lock(mini.mutex);
  if (!mini.mini.shown) return std::nullopt;
  return mini.mini.placed_rect;
}

std::uint64_t states_sent(const MiniTimer& mini) {
  std::lock_guard lock(mini.mutex);
  return mini.mini.state_seq;
}

bool fullscreen_in_front(const MiniTimer& mini) {
  std::lock_guard lock(mini.mutex);
  return mini.mini.fullscreen_in_front;
}

ipc::MiniTimerShellState shell_state(const MiniTimer& mini) {
  ipc::MiniTimerShellState state;
  state.availability = mini.deps.availability;
  state.backend = mini.deps.availability == ipc::MiniTimerAvailability::available ? ipc::MiniTimerBackend::floating
                                                                                 : ipc::MiniTimerBackend::none;
  state.can_hide_from_capture = false;
  std::lock_guard lock(mini.mutex);
  state.visible = mini.mini.shown;
  return state;
}

}  // namespace tavo_app::surface::mini

namespace tavo_app::windows {

tavo_core::Result<void, std::string> MiniWindow::create(tavo_shell::App& app) const {
  tavo_shell::WindowConfig config;
  config.label = std::string(kLabel);
  config.title = "Tavo mini timer";
  config.width = 320;
  config.height = 240;
  config.url = page_;
  return app.create_window(config);
}

}  // namespace tavo_app::windows
