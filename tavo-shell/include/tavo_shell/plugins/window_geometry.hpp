#pragma once
// Remembers the size of one labelled window per monitor: the size the user last gave the
// window on a monitor is restored when the window next opens there. The window's geometry
// reports are weighed by a small memory, so that the echo of a size the plugin set itself,
// a size bigger than the monitor or a jitter of a pixel or two never counts as the user's
// change. The sizes are kept between runs by a store that the application provides; without
// one, nothing is restored or saved.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"
#include "tavo_shell/plugin.hpp"

namespace tavo_shell::window_geometry {

// Logical pixels within which two sizes count as the same.
inline constexpr double kTolerance = 2.0;

// One remembered size: the monitor it was given on and the window's logical inner size.
struct SavedWindowSize {
  MonitorInfo monitor;
  double width = 0;
  double height = 0;
  friend bool operator==(const SavedWindowSize&, const SavedWindowSize&) = default;
};

// By monitor key, in the keys' byte order.
using SavedSizes = std::map<std::string, SavedWindowSize>;

// A size the plugin is about to set itself, on the monitor of the report it was made for.
struct ExpectedGeometry {
  MonitorInfo monitor;
  double width = 0;
  double height = 0;
};

enum class PendingMark { none, clean, dirty };
enum class Phase { awaiting_echo = 0, awaiting_baseline = 1, tracking = 2 };

// The record behind one window. A dirty mark means the latest size is a change of the user's
// on the pending geometry's monitor that has not entered `saved` yet.
struct WindowSizeMemory {
  PendingMark mark = PendingMark::none;
  double latest_width = 0;
  double latest_height = 0;
  std::optional<WindowGeometry> pending;  // present unless the mark is none
  std::optional<ExpectedGeometry> expected;
  SavedSizes saved;
  std::uint64_t change_counter = 0;
  Phase phase = Phase::awaiting_baseline;
};

// Moves a dirty change into `saved`; the mark becomes clean.
void commit_pending(WindowSizeMemory& memory);
// Announces that the window is about to be set to the logical size on the report's monitor:
// commits, drops the pending geometry and expects the size's echo. The new change counter.
std::uint64_t set_pending(WindowSizeMemory& memory, const WindowGeometry& report, double width, double height);
// Weighs one report of a move (is_size_change false) or a resize (true).
void observe(WindowSizeMemory& memory, const WindowGeometry& report, bool is_size_change);
// Commits and makes the report the clean pending geometry: the first baseline, and the end
// of an echo that never came. The phase is the caller's.
void take_baseline(WindowSizeMemory& memory, const WindowGeometry& report);

// Keeps the remembered sizes of a window between runs.
class GeometryStore {
 public:
  virtual ~GeometryStore() = default;
  // The sizes kept for the window; none kept is an empty map, not an error.
  virtual tavo_core::Result<SavedSizes, std::string> load(std::string_view label) = 0;
  // Replaces what is kept for the window with these sizes.
  virtual tavo_core::Result<void, std::string> save(std::string_view label, const SavedSizes& sizes) = 0;
};

struct Options {
  std::string plugin_name = "window-geometry";
  std::string label;  // the one window whose size is remembered
  Size min_size;      // a restored size is never smaller (nor bigger than its monitor)
  // The store once the application has one; null until then.
  std::function<std::shared_ptr<GeometryStore>()> store;
  // How long a size the plugin set waits for its echo before the window's current geometry
  // is taken as it is.
  std::chrono::milliseconds echo_wait{1500};
  std::string log_target = "tavo_shell::window_geometry";
};

class WindowGeometryPlugin : public Plugin {
 public:
  explicit WindowGeometryPlugin(Options options);

  std::string_view name() const override { return options_.plugin_name; }
  // Saves at the exit and at an exit request with a code (not when the last window closed);
  // weighs moves, resizes and focus of the window; takes a baseline when the loop has
  // handled a batch of events and the memory awaits one; a scale change starts over.
  void on_run_event(App& app, RunEvent& event) override;
  // A window made visible is placed at once, as place_work_window does for a new one.
  void on_window_created(App& app, const std::string& label) override;

  // Places the window on a display (main thread): the given one, else the one under the
  // pointer, else the primary one, else its own. It gets the size remembered for that display
  // (the whole display when none is), never below the minimum nor beyond the display, centred
  // on it. A full-screen window is left alone, so is a maximized one shown again on its own
  // display or one that still fits its own display; before a visible window leaves its
  // display, the size it had there is saved.
  void place_work_window(App& app, std::optional<MonitorInfo> display, bool newly_created);

  // Commits the window's current size and hands the remembered sizes to the store (main
  // thread). Failures are logged at debug level.
  void save_window_size(App& app);

  const Options& options() const { return options_; }
  WindowSizeMemory memory() const;

 private:
  void weigh(App& app, bool is_size_change);
  void take_first_baseline(App& app);
  // After a scale change: the window is fitted between the minimum size and its monitor.
  void track_window_geometry(App& app);
  void place(App& app, const WindowGeometry& report, double width, double height);
  void await_echo(App& app, std::uint64_t counter);
  void cancel_echo_wait();
  std::shared_ptr<GeometryStore> load_store();

  Options options_;
  mutable std::mutex mutex_;
  WindowSizeMemory memory_;
  bool follow_ = false;        // set by a scale change, cleared by the refit it leads to
  bool store_loaded_ = false;  // main thread only
  unsigned echo_source_ = 0;   // main thread only
};

}  // namespace tavo_shell::window_geometry
