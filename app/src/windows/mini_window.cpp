#include "windows/mini_window.hpp"

#include <fmt/format.h>

#include <cmath>
#include <future>
#include <thread>

#include "tavo_app/diagnostic.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/app.hpp"
#include "tavo_shell/desktop.hpp"
#include "windows/mini_view.hpp"
#include "windows/nudge_window.hpp"
#include "windows/program_tray.hpp"

namespace tavo_app::windows {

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

bool intersects(const placement::Rect& a, const placement::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

void sleep_then(std::chrono::milliseconds delay, std::function<void()> then) {
  std::thread([delay, then = std::move(then)] {
    std::this_thread::sleep_for(delay);
    then();
  }).detach();
}

double window_scale(const tavo_shell::App& app) {
  const auto s = tavo_shell::desktop::scale_factor(app, MiniTimer::kLabel);
  return s && *s > 0 ? *s : 1;
}

// Physical pixels to the toolkit's units.
void move_window(tavo_shell::App& app, std::string_view label, double x, double y) {
  const auto offset = tavo_shell::desktop::frame_offset(app, label);
  const auto s = tavo_shell::desktop::scale_factor(app, label).value_or(1);
  app.set_position(label, tavo_shell::Position{placement::to_coordinate((x - offset.x) / s),
                                               placement::to_coordinate((y - offset.y) / s)});
}

}  // namespace

std::vector<placement::MonitorRect> monitor_rects(const tavo_shell::App& app) {
  std::vector<placement::MonitorRect> out;
  for (const auto& m : tavo_shell::desktop::monitors(app)) {
    out.push_back({m.name, static_cast<double>(m.x), static_cast<double>(m.y), static_cast<double>(m.width),
                   static_cast<double>(m.height), static_cast<double>(m.work_x), static_cast<double>(m.work_y),
                   static_cast<double>(m.work_width), static_cast<double>(m.work_height), m.scale});
  }
  return out;
}

std::optional<placement::MonitorRect> primary_monitor(const tavo_shell::App& app) {
  const auto all = tavo_shell::desktop::monitors(app);
  const auto rects = monitor_rects(app);
  for (std::size_t i = 0; i < all.size() && i < rects.size(); ++i) {
    if (all[i].primary) return rects[i];
  }
  if (!rects.empty()) return rects.front();
  return std::nullopt;
}

std::shared_ptr<MiniTimer> MiniTimer::create(Deps deps) { return std::shared_ptr<MiniTimer>(new MiniTimer(std::move(deps))); }

MiniTimer::MiniTimer(Deps deps) : deps_(std::move(deps)) {}

void MiniTimer::set_nudge(std::weak_ptr<NudgeWindow> nudge) {
  std::lock_guard lock(mutex_);
  nudge_ = std::move(nudge);
}

void MiniTimer::post(std::function<void(tavo_shell::App&)> work) {
  if (deps_.main) (void)deps_.main->post(std::move(work));
}

void MiniTimer::apply_snapshot(std::shared_ptr<const ipc::AppSnapshot> snapshot) {
  {
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(snapshot);
  }
  reconcile();
}

void MiniTimer::reconcile() {
  bool destroy = false;
  std::optional<std::uint64_t> start;
  {
    std::lock_guard lock(mutex_);
    const bool wanted = deps_.availability == ipc::MiniTimerAvailability::available && snapshot_ &&
                        snapshot_->settings.mini_timer.enabled;
    if (!wanted || mini_.torn_down) {
      destroy = mini_.window == Life::created;
    } else if (mini_.window == Life::none) {
      mini_.window = Life::creating;
      start = ++mini_.create_generation;
    }
  }
  if (destroy) post([self = shared_from_this()](tavo_shell::App& app) { self->destroy_window(app); });
  if (start) {
    auto started = runtime::spawn_thread("tavo-mini-create", [self = shared_from_this(), generation = *start] {
      self->creation_thread(generation);
    });
    if (started) {
      started->detach();
    } else {
      tavo_core::log::warn(kMiniLogTarget, "mini timer: {}", started.error());
      std::lock_guard lock(mutex_);
      mini_.window = Life::none;
    }
  }
  publish_state();
}

void MiniTimer::creation_thread(std::uint64_t generation) {
  // The saved placement is read here, off the main thread, and kept with the record.
  if (!saved_loaded_.load()) {
    std::optional<state::MiniPlacement> saved;
    if (auto state = deps_.state ? deps_.state() : nullptr) saved = state->runtime().mini_timer.placement;
    std::lock_guard lock(mutex_);
    saved_ = saved;
    saved_loaded_.store(true);
  }
  auto built = std::make_shared<std::promise<bool>>();
  auto outcome = built->get_future();
  auto posted = deps_.main ? deps_.main->post([self = shared_from_this(), built, generation](tavo_shell::App& app) {
    bool made = false;
    {
      std::lock_guard lock(self->mutex_);
      if (self->mini_.create_generation != generation || self->mini_.window != Life::creating) {
        built->set_value(false);
        return;
      }
    }
    tavo_shell::WindowConfig config;
    config.label = std::string(kLabel);
    config.title = "Tavo";
    config.url = self->deps_.page;
    config.width = 200;
    config.height = 32;
    config.visible = false;
    config.decorations = false;
    config.always_on_top = true;
    config.skip_taskbar = true;
    config.skip_pager = true;
    config.accept_focus = false;
    config.type = tavo_shell::WindowType::utility;
    config.background = tavo_shell::Rgb{0x0F, 0x13, 0x30};
    // The page tells the native pill from one drawn inside another window by this global.
    config.init_script = "window.__TAVO_MINI_FRAME__ = \"native\";";
    auto result = app.has_window(kLabel) ? tavo_core::Result<void, std::string>{} : app.create_window(config);
    {
      std::lock_guard lock(self->mutex_);
      if (!result) {
        self->mini_.window = Life::none;
      } else {
        auto& m = self->mini_;
        m.window = Life::created;
        m.ready = m.size_reported = m.shown = false;
        m.last_state.reset();
        m.placed_rect.reset();
        m.placed_monitor.reset();
        made = true;
      }
    }
    if (!result) {
      tavo_core::log::error(kMiniLogTarget, "mini timer window unavailable: {}", result.error());
    } else {
      tavo_core::log::info(kMiniLogTarget, "mini timer window created (Floating)");
      self->place(app);
      self->check_fullscreen(app);
    }
    built->set_value(made);
  }) : tavo_core::Result<void, std::string>{tavo_core::err(std::string("no shell"))};
  if (!posted) {
    std::lock_guard lock(mutex_);
    if (mini_.create_generation == generation) mini_.window = Life::none;
    return;
  }
  // A post the loop dropped at its end never answers; the creation ends with the program.
  if (outcome.wait_for(std::chrono::seconds(30)) != std::future_status::ready || !outcome.get()) return;
  reconcile();
  std::this_thread::sleep_for(deps_.ready_wait);
  post([self = shared_from_this(), generation](tavo_shell::App& app) {
    {
      std::lock_guard lock(self->mutex_);
      auto& m = self->mini_;
      if (m.window != Life::created || m.create_generation != generation || (m.ready && m.size_reported)) return;
      m.ready = m.size_reported = true;
    }
    tavo_core::log::warn(kMiniLogTarget, "mini timer page did not report ready/size — presenting anyway");
    self->apply_visibility(app);
  });
}

void MiniTimer::apply_visibility(tavo_shell::App& app) {
  bool want = false;
  {
    std::lock_guard lock(mutex_);
    auto& m = mini_;
    if (m.window != Life::created || !m.ready || !m.size_reported) return;
    const bool overlap = m.placed_rect && m.panel_rect && intersects(*m.placed_rect, *m.panel_rect);
    const auto* s = snapshot_.get();
    const bool hidden = deps_.availability != ipc::MiniTimerAvailability::available || !s ||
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
    ensure_fullscreen_watcher();
    replace_nudge();
  } else {
    app.hide(kLabel);
    replace_nudge();
  }
  tavo_core::log::info(kMiniLogTarget, "mini timer {} (Floating)", want ? "shown" : "hidden");
}

void MiniTimer::destroy_window(tavo_shell::App& app) {
  {
    std::lock_guard lock(mutex_);
    auto& m = mini_;
    m.window = Life::none;
    m.ready = m.size_reported = m.shown = m.move_pending = m.fullscreen_in_front = false;
    m.last_state.reset();
    m.placed_rect.reset();
    m.placed_monitor.reset();
    m.set_position.reset();
    m.drag.reset();
    m.placed_at.reset();
    m.wm_offset = {};
  }
  if (app.has_window(kLabel) && !app.destroy(kLabel)) {
    tavo_core::log::warn(kMiniLogTarget, "mini timer: destroy failed: {}", "the shell refused");
  }
  tavo_core::log::info(kMiniLogTarget, "mini timer window destroyed");
  replace_nudge();
}

void MiniTimer::tear_down() {
  {
    std::lock_guard lock(mutex_);
    mini_.torn_down = true;
  }
  reconcile();
}

void MiniTimer::publish_state() {
  std::shared_ptr<const ipc::AppSnapshot> snapshot;
  bool opens_down = false;
  {
    std::lock_guard lock(mutex_);
    if (mini_.window != Life::created || !snapshot_) return;
    snapshot = snapshot_;
    opens_down = mini_.opens_down;
  }
  auto view = mini::build_state(*snapshot, deps_.now());
  view.opens_down = opens_down;
  const std::string text = ipc::mini_timer_view_text(view);
  std::optional<std::uint64_t> seq;
  {
    std::lock_guard lock(mutex_);
    if (mini_.ready && mini_.last_state != text) {
      mini_.last_state = text;
      seq = ++mini_.state_seq;
    }
  }
  if (seq) {
    tavo_core::log::debug(kMiniLogTarget, "mini://state #{}: {} {} {} dot(s)", *seq,
                          view.task ? fmt::format("Some({})", view.task->size()) : "None",
                          view.time ? fmt::format("Some({})", *view.time) : "None", view.dot_colors.size());
    if (deps_.main) {
      if (auto sent = deps_.main->emit_to(kLabel, "mini://state", text); !sent) {
        tavo_core::log::warn(kMiniLogTarget, "emit mini://state: {}", sent.error());
      }
    }
  }
  post([self = shared_from_this()](tavo_shell::App& app) { self->apply_visibility(app); });
}

ipc::MiniTimerView MiniTimer::ready() {
  std::shared_ptr<const ipc::AppSnapshot> snapshot;
  bool opens_down = false;
  {
    std::lock_guard lock(mutex_);
    snapshot = snapshot_;
    opens_down = mini_.opens_down;
  }
  ipc::MiniTimerView view;
  if (snapshot) view = mini::build_state(*snapshot, deps_.now());
  view.opens_down = opens_down;
  {
    std::lock_guard lock(mutex_);
    mini_.ready = true;
    mini_.last_state = ipc::mini_timer_view_text(view);
  }
  post([self = shared_from_this()](tavo_shell::App& app) { self->apply_visibility(app); });
  return view;
}

void MiniTimer::report_size(double width, double height) {
  if (!std::isfinite(width) || width <= 0) return;
  const double h = std::isfinite(height) ? std::clamp(height, 32.0, 480.0) : 32.0;
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    auto& m = mini_;
    if (m.size_reported && std::abs(m.reported_width - width) <= 0.5 && std::abs(m.reported_height - h) <= 0.5) return;
    first = !m.size_reported;
    m.reported_width = width;
    m.reported_height = h;
    m.size_reported = true;
  }
  tavo_core::log::debug(kMiniLogTarget, "mini timer width {}", width);
  post([self = shared_from_this(), width, h, first](tavo_shell::App& app) {
    std::optional<std::pair<placement::Rect, placement::MonitorRect>> in_place;
    bool dragging = false;
    {
      std::lock_guard lock(self->mutex_);
      dragging = self->mini_.drag.has_value();
      if (dragging && self->mini_.placed_rect && self->mini_.placed_monitor) {
        in_place.emplace(placement::resize_in_place(*self->mini_.placed_rect, width, h, *self->mini_.placed_monitor),
                         *self->mini_.placed_monitor);
      }
    }
    if (!dragging) self->place(app);
    if (in_place) self->apply_placement(app, in_place->first, in_place->second);
    if (first) self->apply_visibility(app);
  });
}

void MiniTimer::reset_position() {
  save_placement(std::nullopt);
  tavo_core::log::info(kMiniLogTarget, "mini timer position reset");
  {
    std::lock_guard lock(mutex_);
    mini_.placed_monitor.reset();
  }
  post([self = shared_from_this()](tavo_shell::App& app) { self->place(app); });
}

std::optional<state::MiniPlacement> MiniTimer::saved_placement() const {
  std::lock_guard lock(mutex_);
  return saved_;
}

void MiniTimer::save_placement(std::optional<state::MiniPlacement> placement) {
  {
    std::lock_guard lock(mutex_);
    if (saved_ == placement) return;
    saved_ = placement;
    saved_loaded_.store(true);
  }
  tavo_core::log::info(kMiniLogTarget, "mini timer placement saved: {}", placement_dump(placement));
  auto write = [state_of = deps_.state, placement] {
    if (auto state = state_of ? state_of() : nullptr) {
      state->update_runtime([&](state::PersistedRuntime& runtime) { runtime.mini_timer.placement = placement; });
    }
  };
  if (deps_.run_blocking) deps_.run_blocking(std::move(write));
}

std::optional<placement::Resolved> MiniTimer::resolve(tavo_shell::App& app) const {
  return placement::resolve_placement(saved_placement(), monitor_rects(app), primary_monitor(app));
}

void MiniTimer::place(tavo_shell::App& app) {
  double width = 0;
  double height = 0;
  {
    std::lock_guard lock(mutex_);
    if (mini_.drag || mini_.window != Life::created) return;
    width = mini_.reported_width;
    height = mini_.reported_height;
  }
  if (!app.has_window(kLabel)) return;
  const auto resolved = resolve(app);
  if (!resolved) return;
  const auto placed = placement::place_rect(*resolved, saved_placement(),
                                            placement::pill_size(width, height, placement::scale_of(resolved->monitor)),
                                            std::nullopt);
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    changed = mini_.opens_down != placed.opens_down;
    mini_.opens_down = placed.opens_down;
  }
  if (changed) publish_state();
  apply_placement(app, placed.rect, resolved->monitor);
}

void MiniTimer::apply_placement(tavo_shell::App& app, const placement::Rect& rect, const placement::MonitorRect& monitor) {
  bool shown = false;
  {
    std::lock_guard lock(mutex_);
    auto& m = mini_;
    if (m.placed_rect == rect && m.placed_monitor == monitor) return;
    m.placed_rect = rect;
    m.placed_monitor = monitor;
    m.set_position = placement::Point{rect.x, rect.y};
    m.placed_at = Clock::now();
    m.move_pending = false;
    shown = m.shown;
  }
  tavo_core::log::debug(kMiniLogTarget, "mini timer at {},{} {}×{}", rect.x, rect.y, rect.width, rect.height);
  const double s = window_scale(app);
  app.set_size(kLabel, tavo_shell::Size{std::max(1, placement::to_coordinate(rect.width / s)),
                                        std::max(1, placement::to_coordinate(rect.height / s))});
  move_window(app, kLabel, rect.x, rect.y);
  apply_visibility(app);
  if (shown) replace_nudge();
}

void MiniTimer::adopt_current_position(tavo_shell::App& app) {
  std::optional<placement::Rect> rect;
  double reported_width = 0;
  {
    std::lock_guard lock(mutex_);
    mini_.move_pending = false;
    rect = mini_.placed_rect;
    reported_width = mini_.reported_width;
  }
  if (!rect) return;
  const auto rects = monitor_rects(app);
  auto monitor = placement::monitor_containing(rects, {rect->x + rect->width / 2, rect->y + rect->height / 2});
  if (!monitor) monitor = primary_monitor(app);
  if (!monitor) return;
  const auto adopted = placement::adopt_rect(*rect, reported_width, *monitor, std::nullopt);
  save_placement(adopted.placement);
  {
    std::lock_guard lock(mutex_);
    mini_.placed_rect.reset();
  }
  if (adopted.snapped) {
    apply_placement(app, *adopted.snapped, *monitor);
  } else {
    place(app);
  }
}

void MiniTimer::force_replace(tavo_shell::App& app) {
  bool created = false;
  {
    std::lock_guard lock(mutex_);
    mini_.placed_monitor.reset();
    mini_.ignore_moves_until = Clock::now() + kForcedQuiet;
    ++mini_.move_generation;
    mini_.move_pending = false;
    created = mini_.window == Life::created;
  }
  if (created) place(app);
}

void MiniTimer::replace_on_display_change() {
  post([self = shared_from_this()](tavo_shell::App& app) {
    std::optional<placement::MonitorRect> placed;
    {
      std::lock_guard lock(self->mutex_);
      if (self->mini_.window != Life::created) return;
      placed = self->mini_.placed_monitor;
    }
    const auto resolved = self->resolve(app);
    if (resolved && placed && *placed == resolved->monitor) return;
    tavo_core::log::debug(kMiniLogTarget, "mini timer: display geometry changed — re-placing");
    self->force_replace(app);
  });
}

void MiniTimer::suppress_move_adoption() {
  std::lock_guard lock(mutex_);
  mini_.ignore_moves_until = Clock::now() + kForcedQuiet;
  ++mini_.move_generation;
  mini_.move_pending = false;
}

void MiniTimer::on_moved(tavo_shell::App& app, tavo_shell::Position outer) {
  const auto offset = tavo_shell::desktop::frame_offset(app, kLabel);
  const double s = window_scale(app);
  const placement::Point client{outer.x * s + offset.x, outer.y * s + offset.y};
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    auto& m = mini_;
    if (m.window != Life::created || m.drag) return;
    generation = ++m.move_generation;
    m.move_pending = false;
    const auto now = Clock::now();
    const bool recent = m.placed_at && now - *m.placed_at < kAdoptAfterPlace;
    if (m.set_position) {
      const double ddx = client.x - (m.set_position->x + m.wm_offset.x);
      const double ddy = client.y - (m.set_position->y + m.wm_offset.y);
      if (std::abs(ddx) <= kOwnMove && std::abs(ddy) <= kOwnMove) return;
      const double rx = client.x - m.set_position->x;
      const double ry = client.y - m.set_position->y;
      if (recent && std::abs(rx) <= kLearnOffset && std::abs(ry) <= kLearnOffset) {
        m.wm_offset = {rx, ry};
        tavo_core::log::debug(kMiniLogTarget, "mini timer: window manager reports origin offset ({}, {}) — learned", rx, ry);
        return;
      }
    }
    if (m.placed_rect) {
      m.placed_rect->x = client.x - m.wm_offset.x;
      m.placed_rect->y = client.y - m.wm_offset.y;
    }
    if (m.shown_at && now - *m.shown_at < kQuietAfterShow) return;
    if ((m.ignore_moves_until && now < *m.ignore_moves_until) || !m.shown) return;
    m.move_pending = true;
  }
  sleep_then(kMoveDebounce, [weak = weak_from_this(), generation] {
    auto self = weak.lock();
    if (!self) return;
    self->post([self, generation](tavo_shell::App& app) {
      {
        std::lock_guard lock(self->mutex_);
        if (self->mini_.move_generation != generation) return;
      }
      tavo_core::log::info(kMiniLogTarget, "mini timer moved by the window manager — adopting");
      self->adopt_current_position(app);
    });
  });
}

void MiniTimer::on_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event) {
  if (event.label != kLabel) return;
  switch (event.kind) {
    case tavo_shell::WindowEventKind::moved:
      on_moved(app, event.position);
      break;
    case tavo_shell::WindowEventKind::scale_factor_changed:
      sleep_then(kScaleSettle, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->post([self](tavo_shell::App& app) {
          bool adopt = false;
          {
            std::lock_guard lock(self->mutex_);
            auto& m = self->mini_;
            if (m.window != Life::created || m.drag) return;
            adopt = m.move_pending;
            if (adopt) {
              ++m.move_generation;
              m.move_pending = false;
            }
          }
          if (adopt) {
            tavo_core::log::info(kMiniLogTarget, "mini timer moved to another DPI — adopting");
            self->adopt_current_position(app);
          } else {
            self->force_replace(app);
          }
        });
      });
      break;
    case tavo_shell::WindowEventKind::close_requested: {
      event.prevent_close = true;
      bool enabled = false;
      {
        std::lock_guard lock(mutex_);
        enabled = snapshot_ && snapshot_->settings.mini_timer.enabled;
      }
      if (enabled) toggle_from_tray();
      break;
    }
    default:
      break;
  }
}

void MiniTimer::toggle_from_tray() {
  auto work = [state_of = deps_.state, effects = deps_.settings_effects] {
    if (auto state = state_of ? state_of() : nullptr) toggle_mini_timer_from_tray(*state, effects.get());
  };
  if (deps_.run_blocking) deps_.run_blocking(std::move(work));
}

void MiniTimer::check_fullscreen(tavo_shell::App& app) {
  std::optional<placement::Rect> rect;
  {
    std::lock_guard lock(mutex_);
    if (mini_.window != Life::created) return;
    rect = mini_.placed_rect;
  }
  if (!rect || !app.has_window(kLabel)) return;
  const tavo_shell::Position centre{placement::to_coordinate(rect->x + rect->width / 2),
                                    placement::to_coordinate(rect->y + rect->height / 2)};
  if (const auto fills = tavo_shell::desktop::foreground_fills_monitor_at(app, centre)) set_fullscreen_in_front(app, *fills);
}

void MiniTimer::set_fullscreen_in_front(tavo_shell::App& app, bool in_front) {
  {
    std::lock_guard lock(mutex_);
    if (mini_.fullscreen_in_front == in_front) return;
    mini_.fullscreen_in_front = in_front;
  }
  tavo_core::log::info(kMiniLogTarget, "mini timer: full-screen app {}", in_front ? "in front" : "gone");
  apply_visibility(app);
  if (in_front) ensure_fullscreen_watcher();
}

void MiniTimer::ensure_fullscreen_watcher() {
  if (watcher_running_.exchange(true)) return;
  auto started = runtime::spawn_thread("tavo-mini-fullscreen", [weak = weak_from_this(), period = deps_.watch_period] {
    auto watching = [&weak] {
      auto self = weak.lock();
      if (!self) return false;
      std::lock_guard lock(self->mutex_);
      return self->mini_.window == Life::created && (self->mini_.shown || self->mini_.fullscreen_in_front);
    };
    for (;;) {
      std::this_thread::sleep_for(period);
      if (watching()) {
        if (auto self = weak.lock()) self->post([self](tavo_shell::App& app) { self->check_fullscreen(app); });
        continue;
      }
      auto self = weak.lock();
      if (!self) return;
      self->watcher_running_.exchange(false);
      // A show between the test and the clearing found the flag still set and started no
      // watcher: this one goes on unless another has taken the flag meanwhile.
      if (!watching() || self->watcher_running_.exchange(true)) return;
    }
  });
  if (started) {
    started->detach();
  } else {
    watcher_running_.store(false);
  }
}

void MiniTimer::pointer(ipc::MiniPointerPhase phase, double dx, double dy) {
  using P = ipc::MiniPointerPhase;
  switch (phase) {
    case P::down: {
      {
        std::lock_guard lock(mutex_);
        if (std::isfinite(dx) && std::isfinite(dy)) {
          mini_.press_point = placement::Point{dx, dy};
        } else {
          mini_.press_point.reset();
        }
      }
      if (deps_.panel_pointer) deps_.panel_pointer(true);
      break;
    }
    case P::up:
      if (deps_.panel_pointer) deps_.panel_pointer(false);
      break;
    case P::drag_start:
      post([self = shared_from_this()](tavo_shell::App& app) { self->drag_start(app); });
      break;
    case P::drag_move:
      post([self = shared_from_this(), dx, dy](tavo_shell::App& app) { self->drag_move(app, dx, dy); });
      break;
    case P::drag_end:
      post([self = shared_from_this()](tavo_shell::App& app) { self->drag_end(app); });
      break;
  }
}

void MiniTimer::drag_start(tavo_shell::App& app) {
  const auto cursor = tavo_shell::desktop::pointer_position(app);
  std::lock_guard lock(mutex_);
  auto& m = mini_;
  std::optional<placement::Point> grab;
  if (cursor && !m.press_point && m.placed_rect && !(cursor->x == 0 && cursor->y == 0)) {
    grab = placement::Point{cursor->x - m.placed_rect->x, cursor->y - m.placed_rect->y};
  }
  auto pair = [](const std::optional<placement::Point>& p) {
    return p ? fmt::format("Some(({}, {}))", p->x, p->y) : std::string("None");
  };
  tavo_core::log::debug(kMiniLogTarget, "mini timer drag start press={} grab={}", pair(m.press_point), pair(grab));
  m.drag = placement::MiniDrag{m.press_point, grab};
}

void MiniTimer::drag_move(tavo_shell::App& app, double dx, double dy) {
  const auto cursor = tavo_shell::desktop::pointer_position(app);
  const auto rects = monitor_rects(app);
  placement::Point target;
  {
    std::lock_guard lock(mutex_);
    auto& m = mini_;
    if (!m.drag || !m.placed_rect || !app.has_window(kLabel)) return;
    const double s = m.placed_monitor ? placement::scale_of(*m.placed_monitor) : 1;
    std::optional<placement::Point> aimed;
    if (cursor) aimed = placement::drag_target({static_cast<double>(cursor->x), static_cast<double>(cursor->y)}, *m.drag, s, rects);
    target = aimed.value_or(placement::Point{m.placed_rect->x + dx * s, m.placed_rect->y + dy * s});
    target = {std::round(target.x), std::round(target.y)};
    m.placed_rect->x = target.x;
    m.placed_rect->y = target.y;
    m.set_position = target;
    m.placed_at = Clock::now();
  }
  move_window(app, kLabel, target.x, target.y);
}

void MiniTimer::drag_end(tavo_shell::App& app) {
  const auto cursor = tavo_shell::desktop::pointer_position(app);
  const auto rects = monitor_rects(app);
  {
    std::lock_guard lock(mutex_);
    auto& m = mini_;
    m.ignore_moves_until = Clock::now() + kDragQuiet;
    auto drag = std::move(m.drag);
    m.drag.reset();
    if (!drag) return;
    const double s = m.placed_monitor ? placement::scale_of(*m.placed_monitor) : 1;
    if (cursor && m.placed_rect) {
      if (auto aimed = placement::drag_target({static_cast<double>(cursor->x), static_cast<double>(cursor->y)}, *drag, s, rects)) {
        m.placed_rect->x = std::round(aimed->x);
        m.placed_rect->y = std::round(aimed->y);
      }
    }
  }
  adopt_current_position(app);
}

void MiniTimer::set_panel_state(bool open, std::optional<placement::Rect> rect) {
  {
    std::lock_guard lock(mutex_);
    mini_.panel_open = open;
    mini_.panel_rect = open ? rect : std::nullopt;
  }
  post([self = shared_from_this()](tavo_shell::App& app) { self->apply_visibility(app); });
}

void MiniTimer::replace_nudge() {
  std::shared_ptr<NudgeWindow> nudge;
  {
    std::lock_guard lock(mutex_);
    nudge = nudge_.lock();
  }
  if (nudge) nudge->replace_if_visible();
}

std::optional<placement::Rect> MiniTimer::shown_rect() const {
  std::lock_guard lock(mutex_);
  if (!mini_.shown) return std::nullopt;
  return mini_.placed_rect;
}

std::uint64_t MiniTimer::states_sent() const {
  std::lock_guard lock(mutex_);
  return mini_.state_seq;
}

bool MiniTimer::fullscreen_in_front() const {
  std::lock_guard lock(mutex_);
  return mini_.fullscreen_in_front;
}

ipc::MiniTimerShellState MiniTimer::shell_state() const {
  ipc::MiniTimerShellState state;
  state.availability = deps_.availability;
  state.backend = deps_.availability == ipc::MiniTimerAvailability::available ? ipc::MiniTimerBackend::floating
                                                                             : ipc::MiniTimerBackend::none;
  state.can_hide_from_capture = false;
  std::lock_guard lock(mutex_);
  state.visible = mini_.shown;
  return state;
}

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
