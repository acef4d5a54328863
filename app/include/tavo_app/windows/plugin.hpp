#pragma once
// The main window's size per display: the plugin "zarvo-window-geometry". When the window is
// opened or brought forward it is placed on a display at the size remembered there (the whole
// display when none is), never below the minimum nor beyond the display, centred on it. Its
// resizes are followed, and the sizes are written to "window-sizes.json" when the window
// closes, when the application quits and before the window moves to another display. Sizes
// are the window's logical outer size (with the window manager's frame).
//
// Threads: main thread only (other threads post their work there), except the read of the
// kept sizes and the writes of the store, which run on threads of their own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/windows/memory.hpp"
#include "tavo_core/named_thread.hpp"
#include "tavo_core/result.hpp"
#include "tavo_shell/app.hpp"
#include "tavo_shell/plugin.hpp"

namespace tavo_app::window_geometry {

class WindowSizesStore;

inline constexpr std::string_view kPluginName = "zarvo-window-geometry";

struct PluginConfig {
  std::string label;          // the one window whose size is remembered
  tavo_shell::Size min_size;  // the smallest inner size, logical
  // The configuration folder once the application state exists; none until then.
  std::function<std::optional<std::filesystem::path>()> folder;
  // Kept as the maker's plugin takes it; nothing here depends on its answer.
  std::function<bool()> second_callback;
  // How long a placement waits for the window manager's echo of the size before the window's
  // geometry is taken as it is (the placement is asynchronous on X11).
  std::chrono::milliseconds echo_wait{1500};
};

// The plugin with its managed state, one per process: the minimum size and the tracking block,
// each under its own mutex, never held together.
class GeometryState final : public tavo_shell::Plugin {
 public:
  explicit GeometryState(PluginConfig config);
  ~GeometryState() override;

  std::string_view name() const override { return kPluginName; }
  // The run-event hook: saves at the exit and at an exit request with a code; takes the first
  // baseline at the loop's first idle pass; follows resizes, moves and focus of the window;
  // saves at its close request; a scale change asks for a refit.
  void on_run_event(tavo_shell::App& app, tavo_shell::RunEvent& event) override;

  const PluginConfig& config() const { return config_; }
  tavo_shell::Size min_size() const;
  WindowSizeMemory memory() const;

  // Runs f(memory, refit) under the tracking block's mutex.
  template <class F>
  auto with_tracking(F&& f) {
    std::lock_guard lock(mutex_);
    return f(memory_, refit_);
  }
  // The store of the folder; null without a folder. Reads nothing.
  std::shared_ptr<WindowSizesStore> store();
  // Runs `then` once the kept sizes of the store's file are in the memory: at once when they
  // are (or there is no folder), else on the main thread after the file was read, once, on
  // the thread "tavo-win-sizes-rd", so a slow file keeps no window work waiting. Main thread.
  void after_sizes_read(tavo_shell::App& app, std::function<void(tavo_shell::App&)> then);
  // Whether the kept sizes of the store's file are in the memory (true without a folder).
  // Main thread.
  bool sizes_in_memory();
  // The main-thread timer of the echo wait, replaced by each placement.
  void await_echo(tavo_shell::App& app, std::uint64_t generation);

 private:
  void take_first_baseline(tavo_shell::App& app);
  void weigh(tavo_shell::App& app, bool is_size_change);
  void cancel_echo_wait();

  PluginConfig config_;
  mutable std::mutex min_mutex_;
  tavo_shell::Size min_size_;
  mutable std::mutex mutex_;  // the tracking block
  WindowSizeMemory memory_;
  bool refit_ = false;
  void take_read_sizes(tavo_shell::App& app, const std::filesystem::path& file,
                       tavo_core::Result<SavedSizes, std::string> kept);

  std::mutex store_mutex_;
  std::shared_ptr<WindowSizesStore> store_;
  // The file whose sizes are in the memory, the work waiting for a read, and the reader;
  // main thread only (the reader is joined at the end).
  std::optional<std::filesystem::path> read_file_;
  std::vector<std::function<void(tavo_shell::App&)>> after_read_;
  bool reading_ = false;
  tavo_core::NamedThread reader_;
  unsigned echo_source_ = 0;  // main thread only
};

// The plugin as the run function registers it ("main", 940, 600, the configuration folder and
// a callback that always answers true).
std::shared_ptr<GeometryState> plugin(std::string label, int min_width, int min_height,
                                             std::function<std::optional<std::filesystem::path>()> folder,
                                             std::function<bool()> second_callback);

// Hands the placement of the work window to the event loop (nothing without the plugin); a
// loop that takes no more work is logged at debug level.
void queue_work_window_placement(tavo_shell::App& app, std::optional<DisplayIdentity> display, bool newly_created);
// The queued placement: on the given display, else the one under the pointer (or the primary
// one), else its own. A full-screen window is left alone, so is a maximized one shown again on
// its own display or a visible one that still fits its own display; before a visible window
// leaves its display, the size it had there is saved.
void place_work_window(tavo_shell::App& app, std::optional<DisplayIdentity> display, bool newly_created);
// Commits the window's current size and hands the remembered sizes to the store. Failures are
// logged at debug level ("could not save work window size: ...").
void save_window_size(tavo_shell::App& app);
// The refit after a scale change: the minimum is fitted to the display and the window grows
// to it when it is smaller.
void track_window_geometry(tavo_shell::App& app, GeometryState& state);
// When no placement came since the one of `generation` and its echo is still awaited, the
// window's geometry is taken as it is and followed from there.
void capture_after_placement(tavo_shell::App& app, std::uint64_t generation);

// The window's display, logical outer size and scale factor; none when a query fails or a
// size is not a positive finite number.
std::optional<WindowGeometry> capture_window_geometry(const tavo_shell::App& app, std::string_view label);
struct LogicalSize {
  double width = 0;
  double height = 0;
};
// The inner size divided by the scale factor.
std::optional<LogicalSize> window_logical_inner_size(const tavo_shell::App& app, std::string_view label);
// Visible, and neither minimized, maximized nor full screen (a failed query counts as not
// visible).
bool window_is_plain_visible(const tavo_shell::App& app, std::string_view label);
// The display under the pointer, else the primary one, else none.
std::optional<DisplayIdentity> display_under_cursor(const tavo_shell::App& app);

// What centring a window of the logical outer size on a display asks of it.
struct CentredPlacement {
  tavo_shell::Size min_inner;   // logical: min(minimum, size - frame), at least 1 × 1
  tavo_shell::Position position;  // physical, of the frame's corner
  tavo_shell::Size inner;       // physical: (size - frame) × the display's scale
  friend bool operator==(const CentredPlacement&, const CentredPlacement&) = default;
};
CentredPlacement centred_placement(const DisplayIdentity& display, double width, double height,
                                   tavo_shell::Size minimum, LogicalSize frame);
// Sends the window the minimum, the position and the inner size of centred_placement with the
// window's own frame (0 when unknown); each failure ignored.
void center_window_on_display(tavo_shell::App& app, std::string_view label, const DisplayIdentity& display,
                              double width, double height, tavo_shell::Size minimum);

}  // namespace tavo_app::window_geometry
