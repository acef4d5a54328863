#include "tavo_app/windows/plugin.hpp"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "tavo_app/windows/window_sizes.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::window_geometry {

namespace {

using orchestrator::windows::display_identity;

int clamp_int(double value) {
  return static_cast<int>(std::clamp(std::round(value), double(INT_MIN), double(INT_MAX)));
}

// Physical sizes stay within what the shell's requests carry.
int clamp_size(double value) { return static_cast<int>(std::clamp(std::round(value), 0.0, double(INT_MAX))); }

// The frame of the window in logical pixels: outer minus inner size, each at least 0; 0 when
// either cannot be read.
LogicalSize window_frame(const tavo_shell::App& app, std::string_view label) {
  const auto outer = app.outer_size(label);
  const auto inner = app.inner_size(label);
  const auto scale = app.scale_factor(label);
  if (!outer || !inner || !scale || !valid_length(*scale)) return {};
  return LogicalSize{std::max(0.0, (outer->width - inner->width) / *scale),
                     std::max(0.0, (outer->height - inner->height) / *scale)};
}

std::optional<DisplayIdentity> current_display(const tavo_shell::App& app, std::string_view label) {
  auto monitor = app.current_monitor(label);
  if (!monitor) return std::nullopt;
  return display_identity(*monitor);
}

// Records a placement of the given outer size on the display and clears the refit; the new
// generation.
std::uint64_t announce(GeometryState& state, const DisplayIdentity& display, double width, double height) {
  return state.with_tracking([&](WindowSizeMemory& memory, bool& refit) {
    refit = false;
    return set_pending(memory, display, width, height);
  });
}

}  // namespace

GeometryState::GeometryState(PluginConfig config)
    : config_(std::move(config)), min_size_(config_.min_size) {}

GeometryState::~GeometryState() {
  if (reader_.joinable()) reader_.join();
}

tavo_shell::Size GeometryState::min_size() const {
  std::lock_guard lock(min_mutex_);
  return min_size_;
}

WindowSizeMemory GeometryState::memory() const {
  std::lock_guard lock(mutex_);
  return memory_;
}

std::shared_ptr<WindowSizesStore> GeometryState::store() {
  auto folder = config_.folder ? config_.folder() : std::nullopt;
  if (!folder) return nullptr;
  std::lock_guard store_lock(store_mutex_);
  if (!store_ || store_->file() != *folder / kFileName) store_ = std::make_shared<WindowSizesStore>(*folder);
  return store_;
}

bool GeometryState::sizes_in_memory() {
  auto kept = store();
  return !kept || read_file_ == kept->file();
}

void GeometryState::after_sizes_read(tavo_shell::App& app, std::function<void(tavo_shell::App&)> then) {
  auto kept = store();
  if (!kept || read_file_ == kept->file()) {
    then(app);
    return;
  }
  after_read_.push_back(std::move(then));
  if (reading_) return;
  reading_ = true;
  // The reader before has posted its sizes and ended, or is about to.
  if (reader_.joinable()) reader_.join();
  auto started = tavo_core::NamedThread::start("tavo-win-sizes-rd", [main = app.main_thread(), file = kept->file()] {
    auto sizes = read_json_store_or_default(file);
    // Found again through the shell: a loop that has ended takes no sizes.
    (void)main->post([file, sizes = std::move(sizes)](tavo_shell::App& a) mutable {
      if (auto state = a.plugin<GeometryState>()) state->take_read_sizes(a, file, std::move(sizes));
    });
  });
  if (started) {
    reader_ = std::move(started).value();
    return;
  }
  tavo_core::log::debug(kLogTarget, "could not read work window sizes: {}", started.error());
  take_read_sizes(app, kept->file(), SavedSizes{});
}

void GeometryState::take_read_sizes(tavo_shell::App& app, const std::filesystem::path& file,
                                    tavo_core::Result<SavedSizes, std::string> kept) {
  reading_ = false;
  read_file_ = file;
  if (!kept) {
    tavo_core::log::debug(kLogTarget, "could not read work window sizes: {}", kept.error());
  } else {
    std::lock_guard lock(mutex_);
    // Sizes given in this run are newer than the kept ones.
    for (auto& [key, size] : *kept) memory_.saved.emplace(key, size);
  }
  auto waiting = std::move(after_read_);
  after_read_.clear();
  for (auto& then : waiting) then(app);
}

void GeometryState::await_echo(tavo_shell::App& app, std::uint64_t generation) {
  cancel_echo_wait();
  struct Wait {
    GeometryState* plugin;
    tavo_shell::App* app;
    std::uint64_t generation;
  };
  echo_source_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(config_.echo_wait.count()),
      [](gpointer data) -> gboolean {
        auto* wait = static_cast<Wait*>(data);
        wait->plugin->echo_source_ = 0;
        capture_after_placement(*wait->app, wait->generation);
        return G_SOURCE_REMOVE;
      },
      new Wait{this, &app, generation}, [](gpointer data) { delete static_cast<Wait*>(data); });
}

void GeometryState::cancel_echo_wait() {
  if (echo_source_ != 0) g_source_remove(echo_source_);
  echo_source_ = 0;
}

void GeometryState::weigh(tavo_shell::App& app, bool is_size_change) {
  if (!window_is_plain_visible(app, config_.label)) return;
  auto report = capture_window_geometry(app, config_.label);
  if (!report) return;
  std::lock_guard lock(mutex_);
  observe(memory_, *report, is_size_change);
}

void GeometryState::take_first_baseline(tavo_shell::App& app) {
  {
    std::lock_guard lock(mutex_);
    if (memory_.phase != Phase::awaiting_baseline) return;
  }
  auto report = window_is_plain_visible(app, config_.label) ? capture_window_geometry(app, config_.label)
                                                            : std::nullopt;
  std::lock_guard lock(mutex_);
  if (memory_.phase != Phase::awaiting_baseline) return;
  memory_.phase = Phase::tracking;
  if (report) take_baseline(memory_, *report);
}

void GeometryState::on_run_event(tavo_shell::App& app, tavo_shell::RunEvent& event) {
  using K = tavo_shell::RunEventKind;
  switch (event.kind) {
    case K::exit: {
      cancel_echo_wait();
      if (app.has_window(config_.label)) save_window_size(app);
      // The loop has ended: the last write handed over may be waited for.
      std::shared_ptr<WindowSizesStore> kept;
      {
        std::lock_guard lock(store_mutex_);
        kept = store_;
      }
      if (kept && !kept->flush(std::chrono::seconds(2))) {
        tavo_core::log::debug(kLogTarget, "could not save work window size: the write did not finish");
      }
      return;
    }
    case K::exit_requested:
      // Without a code the last window closed and the application stays: nothing to save.
      if (event.exit_code && app.has_window(config_.label)) save_window_size(app);
      return;
    case K::events_cleared:
      take_first_baseline(app);
      return;
    case K::window_event:
      break;
    case K::ready:
      return;
  }
  if (event.window.label != config_.label) return;
  using W = tavo_shell::WindowEventKind;
  switch (event.window.kind) {
    case W::resized:
    case W::moved:
    case W::focused: {
      if (event.window.kind == W::focused && !event.window.focused) return;
      weigh(app, event.window.kind == W::resized);
      if (event.window.kind == W::moved) return;
      const bool refit = with_tracking([](WindowSizeMemory&, bool& r) { return r; });
      if (refit) track_window_geometry(app, *this);
      return;
    }
    case W::close_requested:
      save_window_size(app);
      return;
    case W::scale_factor_changed:
      with_tracking([](WindowSizeMemory&, bool& refit) { refit = true; });
      return;
    case W::destroyed:
      return;
  }
}

std::shared_ptr<GeometryState> plugin(std::string label, int min_width, int min_height,
                                             std::function<std::optional<std::filesystem::path>()> folder,
                                             std::function<bool()> second_callback) {
  PluginConfig config;
  config.label = std::move(label);
  config.min_size = tavo_shell::Size{min_width, min_height};
  config.folder = std::move(folder);
  config.second_callback = std::move(second_callback);
  return std::make_shared<GeometryState>(std::move(config));
}

namespace {

// How long a busy window manager may take to frame and map the shown window.
constexpr auto kMapWait = std::chrono::seconds(5);

// The queued placement. A window shown but not on the screen yet has no frame the window
// manager reported, so it is placed once it is mapped (or the wait is over).
void run_queued_placement(tavo_shell::App& app, std::optional<DisplayIdentity> display, bool newly_created) {
  auto state = app.plugin<GeometryState>();
  if (!state) return;
  const std::string& label = state->config().label;
  const auto flags = app.window_flags(label);
  if (!flags || !flags->visible || flags->mapped) {
    place_work_window(app, std::move(display), newly_created);
    return;
  }
  app.when_mapped(
      label,
      [display = std::move(display), newly_created](tavo_shell::App& a) mutable {
        place_work_window(a, std::move(display), newly_created);
      },
      kMapWait);
}

}  // namespace

void queue_work_window_placement(tavo_shell::App& app, std::optional<DisplayIdentity> display, bool newly_created) {
  if (!app.plugin<GeometryState>()) return;
  // After the work now on the loop (the show among it).
  auto queued = app.main_thread()->post([display = std::move(display), newly_created](tavo_shell::App& a) {
    run_queued_placement(a, display, newly_created);
  });
  if (!queued) tavo_core::log::debug(kLogTarget, "could not queue work window placement: {}", queued.error());
}

void place_work_window(tavo_shell::App& app, std::optional<DisplayIdentity> display, bool newly_created) {
  auto state = app.plugin<GeometryState>();
  if (!state) return;
  const std::string& label = state->config().label;
  const auto flags = app.window_flags(label);
  if (!flags || flags->fullscreen) return;
  if (!state->sizes_in_memory()) {
    state->after_sizes_read(app, [display = std::move(display), newly_created](tavo_shell::App& a) mutable {
      place_work_window(a, std::move(display), newly_created);
    });
    return;
  }
  const bool visible = flags->visible;
  const auto current = current_display(app, label);

  std::optional<DisplayIdentity> target = std::move(display);
  if (!target) target = display_under_cursor(app);
  if (!target) target = current;
  if (!target || !valid_length(target->width) || !valid_length(target->height)) return;

  const bool maximized = flags->maximized;
  const bool same_display = current && current->key == target->key;
  if (visible && !newly_created) {
    // A maximized window on its own display stays as the user left it.
    if (maximized && same_display) return;
    save_window_size(app);
    const auto outer = capture_window_geometry(app, label);
    if (same_display && outer) {
      const WindowGeometry fit{*target, target->width, target->height, target->scale_factor};
      if (fit.matches_current(LiveRecord{current->key, 0, 0}, outer->width, outer->height)) return;
    }
  }

  const tavo_shell::Size minimum = state->min_size();
  const LogicalSize frame = window_frame(app, label);
  double width = target->width;
  double height = target->height;
  const std::uint64_t generation = state->with_tracking([&](WindowSizeMemory& memory, bool& refit) {
    if (auto it = memory.saved.find(target->key); it != memory.saved.end()) {
      width = it->second.width;
      height = it->second.height;
    }
    width = std::min(std::max(width, minimum.width + frame.width), target->width);
    height = std::min(std::max(height, minimum.height + frame.height), target->height);
    // A window not followed yet has no baseline; its first report is the echo of this size.
    if (newly_created || memory.phase == Phase::awaiting_baseline) memory.phase = Phase::tracking;
    refit = false;
    return set_pending(memory, *target, width, height);
  });
  if (maximized) app.unmaximize(label);
  center_window_on_display(app, label, *target, width, height, minimum);
  // The window manager carries the request out later: its echo, or the wait's end, is the
  // capture after the placement.
  state->await_echo(app, generation);
}

void save_window_size(tavo_shell::App& app) {
  auto state = app.plugin<GeometryState>();
  if (!state) return;
  auto store = state->store();
  if (!store) return;
  const std::string& label = state->config().label;
  auto report = window_is_plain_visible(app, label) ? capture_window_geometry(app, label) : std::nullopt;
  const SavedSizes sizes = state->with_tracking([&](WindowSizeMemory& memory, bool&) {
    if (report) observe(memory, *report, true);
    commit_pending(memory);
    return memory.saved;
  });
  if (sizes.empty()) return;
  // The file work runs on the store's own thread; its failures are logged there.
  if (auto saved = store->save(sizes); !saved) {
    tavo_core::log::debug(kLogTarget, "could not save work window size: {}", saved.error());
  }
}

void track_window_geometry(tavo_shell::App& app, GeometryState& state) {
  const std::string& label = state.config().label;
  if (!window_is_plain_visible(app, label)) return;
  const auto display = current_display(app, label);
  const auto outer = app.outer_size(label);
  const auto inner = app.inner_size(label);
  const auto scale = app.scale_factor(label);
  if (!display || !outer || !inner || !scale || !valid_length(*scale)) return;
  if (!valid_length(display->width) || !valid_length(display->height)) return;
  const tavo_shell::Size minimum = state.min_size();
  const LogicalSize frame = window_frame(app, label);
  const double available_w = std::max(1.0, display->width - frame.width);
  const double available_h = std::max(1.0, display->height - frame.height);
  const double min_w = std::min(double(minimum.width), available_w);
  const double min_h = std::min(double(minimum.height), available_h);
  const double inner_w = inner->width / *scale;
  const double inner_h = inner->height / *scale;
  const double new_w = std::max(inner_w, min_w);
  const double new_h = std::max(inner_h, min_h);
  const bool grows = new_w > inner_w || new_h > inner_h;
  std::uint64_t generation = 0;
  if (grows) {
    save_window_size(app);
    generation = announce(state, *display, frame.width + new_w, frame.height + new_h);
  }
  state.with_tracking([](WindowSizeMemory&, bool& refit) { refit = false; });
  app.set_min_inner_size(label, tavo_shell::Size{std::max(1, clamp_int(min_w)), std::max(1, clamp_int(min_h))});
  if (!grows) return;
  app.set_inner_size(label, tavo_shell::Size{clamp_size(new_w * *scale), clamp_size(new_h * *scale)});
  state.await_echo(app, generation);
}

void capture_after_placement(tavo_shell::App& app, std::uint64_t generation) {
  auto state = app.plugin<GeometryState>();
  if (!state) return;
  const std::string& label = state->config().label;
  auto report = window_is_plain_visible(app, label) ? capture_window_geometry(app, label) : std::nullopt;
  state->with_tracking([&](WindowSizeMemory& memory, bool&) {
    if (memory.change_counter != generation || memory.phase != Phase::awaiting_echo) return;
    // The window manager kept another size (or none came back): go on from what is there.
    if (report) {
      memory.phase = Phase::tracking;
      take_baseline(memory, *report);
    } else {
      memory.phase = Phase::awaiting_baseline;
    }
  });
}

std::optional<WindowGeometry> capture_window_geometry(const tavo_shell::App& app, std::string_view label) {
  const auto outer = app.outer_size(label);
  const auto scale = app.scale_factor(label);
  const auto display = current_display(app, label);
  if (!outer || !scale || !display || !valid_length(*scale)) return std::nullopt;
  WindowGeometry g;
  g.display = *display;
  g.width = outer->width / *scale;
  g.height = outer->height / *scale;
  g.scale_factor = *scale;
  if (!valid_length(g.width) || !valid_length(g.height) || !valid_length(g.display.width) ||
      !valid_length(g.display.height)) {
    return std::nullopt;
  }
  return g;
}

std::optional<LogicalSize> window_logical_inner_size(const tavo_shell::App& app, std::string_view label) {
  const auto inner = app.inner_size(label);
  const auto scale = app.scale_factor(label);
  if (!inner || !scale || !valid_length(*scale)) return std::nullopt;
  return LogicalSize{inner->width / *scale, inner->height / *scale};
}

bool window_is_plain_visible(const tavo_shell::App& app, std::string_view label) {
  const auto flags = app.window_flags(label);
  return flags && flags->visible && !flags->minimized && !flags->maximized && !flags->fullscreen;
}

std::optional<DisplayIdentity> display_under_cursor(const tavo_shell::App& app) {
  if (auto monitor = app.pointer_monitor()) return display_identity(*monitor);
  if (auto monitor = app.primary_monitor()) return display_identity(*monitor);
  return std::nullopt;
}

CentredPlacement centred_placement(const DisplayIdentity& display, double width, double height,
                                   tavo_shell::Size minimum, LogicalSize frame) {
  const double inner_w = width - frame.width;
  const double inner_h = height - frame.height;
  CentredPlacement out;
  out.min_inner = tavo_shell::Size{std::max(1, clamp_int(std::min(double(minimum.width), inner_w))),
                                   std::max(1, clamp_int(std::min(double(minimum.height), inner_h)))};
  out.position = tavo_shell::Position{clamp_int((display.width - width) * display.scale_factor * 0.5 + display.x),
                                      clamp_int((display.height - height) * display.scale_factor * 0.5 + display.y)};
  out.inner = tavo_shell::Size{clamp_size(inner_w * display.scale_factor), clamp_size(inner_h * display.scale_factor)};
  return out;
}

void center_window_on_display(tavo_shell::App& app, std::string_view label, const DisplayIdentity& display,
                              double width, double height, tavo_shell::Size minimum) {
  const CentredPlacement placed = centred_placement(display, width, height, minimum, window_frame(app, label));
  app.set_min_inner_size(label, placed.min_inner);
  app.set_outer_position(label, placed.position);
  app.set_inner_size(label, placed.inner);
}

}  // namespace tavo_app::window_geometry
