#include "tavo_shell/plugins/window_geometry.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "tavo_core/log.hpp"

namespace tavo_shell::window_geometry {

namespace {

bool within(double a, double b) { return std::fabs(a - b) <= kTolerance; }

bool positive_finite(double value) { return std::isfinite(value) && value > 0; }

}  // namespace

void commit_pending(WindowSizeMemory& m) {
  if (m.mark == PendingMark::none) return;
  const bool dirty = m.mark == PendingMark::dirty;
  m.mark = PendingMark::clean;
  if (!dirty || !m.pending) return;
  const MonitorInfo& monitor = m.pending->monitor;
  m.saved[monitor.key] = SavedWindowSize{monitor, m.latest_width, m.latest_height};
}

std::uint64_t set_pending(WindowSizeMemory& m, const WindowGeometry& report, double width, double height) {
  commit_pending(m);
  m.pending.reset();
  m.mark = PendingMark::none;
  m.expected = ExpectedGeometry{report.monitor, width, height};
  ++m.change_counter;
  if (m.phase == Phase::tracking) m.phase = Phase::awaiting_echo;
  return m.change_counter;
}

void take_baseline(WindowSizeMemory& m, const WindowGeometry& report) {
  commit_pending(m);
  m.pending = report;
  m.mark = PendingMark::clean;
}

void observe(WindowSizeMemory& m, const WindowGeometry& report, bool is_size_change) {
  switch (m.phase) {
    case Phase::awaiting_baseline:
      return;
    case Phase::awaiting_echo: {
      // The scale factor is not compared: the echo is known by its monitor and size.
      const bool echo = m.expected && m.expected->monitor.key == report.monitor.key &&
                        within(report.width, m.expected->width) && within(report.height, m.expected->height);
      if (!echo) return;
      m.phase = Phase::tracking;
      take_baseline(m, report);
      return;
    }
    case Phase::tracking:
      break;
  }
  const bool continues =
      m.pending && m.pending->monitor.key == report.monitor.key && m.pending->scale == report.scale;
  if (!continues) {
    take_baseline(m, report);
    return;
  }
  if (!is_size_change) return;
  const double w = report.width;
  const double h = report.height;
  if (within(w, m.pending->width) && within(h, m.pending->height)) {
    m.mark = PendingMark::clean;
  } else {
    // A size bigger than the monitor is the window manager's doing, not the user's.
    const bool fits = positive_finite(w) && positive_finite(h) && positive_finite(report.monitor.width) &&
                      positive_finite(report.monitor.height) && w <= report.monitor.width + kTolerance &&
                      h <= report.monitor.height + kTolerance;
    m.mark = fits ? PendingMark::dirty : PendingMark::clean;
  }
  m.latest_width = w;
  m.latest_height = h;
}

WindowGeometryPlugin::WindowGeometryPlugin(Options options) : options_(std::move(options)) {}

WindowSizeMemory WindowGeometryPlugin::memory() const {
  std::lock_guard lock(mutex_);
  return memory_;
}

std::shared_ptr<GeometryStore> WindowGeometryPlugin::load_store() {
  auto store = options_.store ? options_.store() : nullptr;
  if (!store || store_loaded_) return store;
  store_loaded_ = true;
  auto kept = store->load(options_.label);
  if (!kept) {
    tavo_core::log::debug(options_.log_target, "could not read work window sizes: {}", kept.error());
    return store;
  }
  std::lock_guard lock(mutex_);
  // Sizes given in this run are newer than the kept ones.
  for (auto& [key, size] : *kept) memory_.saved.emplace(key, size);
  return store;
}

void WindowGeometryPlugin::on_window_created(App& app, const std::string& label) {
  if (label != options_.label || !app.is_plain_visible(label)) return;
  place_work_window(app, std::nullopt, true);
}

void WindowGeometryPlugin::place_work_window(App& app, std::optional<MonitorInfo> display, bool newly_created) {
  load_store();
  const auto flags = app.window_flags(options_.label);
  if (!flags || flags->fullscreen) return;
  const auto current = app.geometry(options_.label);
  std::optional<MonitorInfo> target = display;
  if (!target) target = app.pointer_monitor();
  if (!target) target = app.primary_monitor();
  if (!target && current) target = current->monitor;
  if (!target || !positive_finite(target->width) || !positive_finite(target->height)) return;

  const bool same_display = current && current->monitor.key == target->key;
  if (flags->visible && !newly_created) {
    // A maximized window on its own display stays as the user left it.
    if (flags->maximized && same_display) return;
    save_window_size(app);
    if (same_display && current->width <= target->width + kTolerance &&
        current->height <= target->height + kTolerance) {
      return;
    }
  }
  double width = target->width;
  double height = target->height;
  {
    std::lock_guard lock(mutex_);
    if (auto it = memory_.saved.find(target->key); it != memory_.saved.end()) {
      width = it->second.width;
      height = it->second.height;
    }
    // A window just made has no baseline yet; its first report is the echo of this size.
    if (newly_created || memory_.phase == Phase::awaiting_baseline) memory_.phase = Phase::tracking;
  }
  width = std::min(std::max(width, double(options_.min_size.width)), target->width);
  height = std::min(std::max(height, double(options_.min_size.height)), target->height);
  if (flags->maximized) app.unmaximize(options_.label);
  WindowGeometry report;
  report.monitor = *target;
  report.width = width;
  report.height = height;
  report.scale = target->scale;
  place(app, report, width, height);
}

void WindowGeometryPlugin::place(App& app, const WindowGeometry& report, double width, double height) {
  std::uint64_t counter = 0;
  {
    std::lock_guard lock(mutex_);
    counter = set_pending(memory_, report, width, height);
  }
  const MonitorInfo& monitor = report.monitor;
  const double scale = positive_finite(monitor.scale) ? monitor.scale : 1;
  const Position centred{static_cast<int>(std::lround(monitor.x / scale + (monitor.width - width) / 2)),
                         static_cast<int>(std::lround(monitor.y / scale + (monitor.height - height) / 2))};
  app.set_size(options_.label, Size{static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))});
  app.set_position(options_.label, centred);
  await_echo(app, counter);
}

void WindowGeometryPlugin::await_echo(App& app, std::uint64_t counter) {
  cancel_echo_wait();
  struct Wait {
    WindowGeometryPlugin* plugin;
    App* app;
    std::uint64_t counter;
  };
  echo_source_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(options_.echo_wait.count()),
      [](gpointer data) -> gboolean {
        auto* wait = static_cast<Wait*>(data);
        WindowGeometryPlugin& self = *wait->plugin;
        self.echo_source_ = 0;
        auto report = wait->app->is_plain_visible(self.options_.label) ? wait->app->geometry(self.options_.label)
                                                                        : std::nullopt;
        std::lock_guard lock(self.mutex_);
        if (self.memory_.phase != Phase::awaiting_echo || self.memory_.change_counter != wait->counter)
          return G_SOURCE_REMOVE;
        // The window manager kept another size (or none came back): go on from what is there.
        if (report) {
          self.memory_.phase = Phase::tracking;
          take_baseline(self.memory_, *report);
        } else {
          self.memory_.phase = Phase::awaiting_baseline;
        }
        return G_SOURCE_REMOVE;
      },
      new Wait{this, &app, counter}, [](gpointer data) { delete static_cast<Wait*>(data); });
}

void WindowGeometryPlugin::cancel_echo_wait() {
  if (echo_source_ != 0) g_source_remove(echo_source_);
  echo_source_ = 0;
}

void WindowGeometryPlugin::save_window_size(App& app) {
  auto store = load_store();
  if (!store) return;
  auto report = app.is_plain_visible(options_.label) ? app.geometry(options_.label) : std::nullopt;
  SavedSizes sizes;
  {
    std::lock_guard lock(mutex_);
    if (report) observe(memory_, *report, true);
    commit_pending(memory_);
    sizes = memory_.saved;
  }
  if (sizes.empty()) return;
  if (auto saved = store->save(options_.label, sizes); !saved) {
    tavo_core::log::debug(options_.log_target, "could not save work window size: {}", saved.error());
  }
}

void WindowGeometryPlugin::weigh(App& app, bool is_size_change) {
  if (!app.is_plain_visible(options_.label)) return;
  auto report = app.geometry(options_.label);
  if (!report) return;
  std::lock_guard lock(mutex_);
  observe(memory_, *report, is_size_change);
}

void WindowGeometryPlugin::take_first_baseline(App& app) {
  {
    std::lock_guard lock(mutex_);
    if (memory_.phase != Phase::awaiting_baseline) return;
  }
  auto report = app.is_plain_visible(options_.label) ? app.geometry(options_.label) : std::nullopt;
  std::lock_guard lock(mutex_);
  if (memory_.phase != Phase::awaiting_baseline) return;
  memory_.phase = Phase::tracking;
  if (report) take_baseline(memory_, *report);
}

void WindowGeometryPlugin::track_window_geometry(App& app) {
  follow_ = false;
  if (!app.is_plain_visible(options_.label)) return;
  auto report = app.geometry(options_.label);
  if (!report) return;
  const MonitorInfo& monitor = report->monitor;
  if (!positive_finite(monitor.width) || !positive_finite(monitor.height)) return;
  const double width = std::min(std::max(report->width, double(options_.min_size.width)), monitor.width);
  const double height = std::min(std::max(report->height, double(options_.min_size.height)), monitor.height);
  if (within(width, report->width) && within(height, report->height)) return;
  place(app, *report, width, height);
}

void WindowGeometryPlugin::on_run_event(App& app, RunEvent& event) {
  using K = RunEventKind;
  switch (event.kind) {
    case K::exit:
      cancel_echo_wait();
      if (app.has_window(options_.label)) save_window_size(app);
      return;
    case K::exit_requested:
      // Without a code the last window closed and the application stays: nothing to save.
      if (event.exit_code && app.has_window(options_.label)) save_window_size(app);
      return;
    case K::events_cleared:
      take_first_baseline(app);
      return;
    case K::window_event:
      break;
    case K::ready:
      return;
  }
  if (event.window.label != options_.label) return;
  switch (event.window.kind) {
    case WindowEventKind::resized:
    case WindowEventKind::moved:
    case WindowEventKind::focused: {
      if (event.window.kind == WindowEventKind::focused && !event.window.focused) return;
      const bool resized = event.window.kind == WindowEventKind::resized;
      weigh(app, resized);
      if (event.window.kind != WindowEventKind::moved && follow_) track_window_geometry(app);
      return;
    }
    case WindowEventKind::close_requested:
      save_window_size(app);
      return;
    case WindowEventKind::scale_factor_changed: {
      std::lock_guard lock(mutex_);
      memory_.phase = Phase::awaiting_baseline;
      follow_ = true;
      return;
    }
    case WindowEventKind::destroyed:
      return;
  }
}

}  // namespace tavo_shell::window_geometry
