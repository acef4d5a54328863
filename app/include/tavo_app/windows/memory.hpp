#pragma once
// The record behind the main window's size memory: which geometry report counts as the user's
// change, which one is only the echo of a size the plugin set itself, and when a change enters
// the per-display map. Sizes are the window's logical outer size (with its frame). Pure; the
// caller holds the plugin's tracking lock.

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tavo_app/windows/display_identity.hpp"

namespace tavo_app::window_geometry {

using orchestrator::windows::DisplayIdentity;

// Logical pixels within which two sizes count as the same.
inline constexpr double kTolerance = 2.0;

// A length worth keeping or applying: finite and above zero.
inline bool valid_length(double value) { return std::isfinite(value) && value > 0; }
// Two lengths that differ by no more than kTolerance.
inline bool within_tolerance(double a, double b) { return std::fabs(a - b) <= kTolerance; }

// The window as the store last left it: the display it was placed for (none before the first
// placement) and the size applied then.
struct LiveRecord {
  std::optional<std::string> monitor;
  double applied_width = 0;
  double applied_height = 0;
};

// One report of the window: its display, its logical outer size and its scale factor.
struct WindowGeometry {
  DisplayIdentity display;
  double width = 0;
  double height = 0;
  double scale_factor = 1;
  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;

  // Taken as a saved entry (the display's key and this size): whether a window of w × h still
  // agrees with it. Both sizes valid, neither dimension more than 2 px beyond the saved one,
  // and the live record on no or the same display, or still at the size applied last.
  bool matches_current(const LiveRecord& live, double w, double h) const;
};

// One remembered size: the display it was given on and the window's logical outer size.
struct SavedWindowSize {
  DisplayIdentity display;
  double width = 0;
  double height = 0;
  friend bool operator==(const SavedWindowSize&, const SavedWindowSize&) = default;
};

// By display key, in the keys' byte order.
using SavedSizes = std::map<std::string, SavedWindowSize>;

// A size the plugin is about to set itself, on the display it was placed for.
struct ExpectedGeometry {
  DisplayIdentity display;
  double width = 0;
  double height = 0;
};

enum class PendingMark { none, clean, dirty };
enum class Phase { awaiting_echo = 0, awaiting_baseline = 1, tracking = 2 };

// A dirty mark means the latest size is a change of the user's on the pending geometry's
// display that has not entered `saved` yet.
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
// Announces that the window is about to be set to the logical size on the display: commits,
// drops the pending geometry and expects the size's echo. The new change counter.
std::uint64_t set_pending(WindowSizeMemory& memory, const DisplayIdentity& display, double width, double height);
// Weighs one report of a move or focus (is_size_change false) or a resize (true).
void observe(WindowSizeMemory& memory, const WindowGeometry& report, bool is_size_change);
// Commits and makes the report the clean pending geometry: the first baseline, and the end of
// a placement whose echo never came. The phase is the caller's.
void take_baseline(WindowSizeMemory& memory, const WindowGeometry& report);

}  // namespace tavo_app::window_geometry
