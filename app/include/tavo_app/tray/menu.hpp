#pragma once
// The tray menu: its items built from one snapshot, the grammar of the item ids and the action
// behind a chosen item, and the running-timer texts the tray, its tooltip and the panel title
// share. Everything here is pure: it reads its arguments only and never fails, so it may run
// on any thread (the tray itself calls it on the main thread).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/ipc/timer_enums.hpp"
#include "tavo_shell/tray.hpp"

namespace tavo_app::surface::tray {

inline constexpr std::string_view kLogTarget = "tavo_app::surface::tray";

// One entry of the menu as the tray describes it; the shell's item has exactly the four kinds
// (normal, check, submenu, separator) and compares kind and every field.
using TrayMenuItem = tavo_shell::tray::MenuItem;

// What a chosen item asks for.
struct TrayAction {
  enum class Kind : std::uint8_t {
    Open,             // toggle the panel
    Stop,             // stop the running timer of `id` (the entry)
    ShowRunning,      // show the panel with the running timers
    StopAll,          // stop every running timer
    Start,            // start a timer for `id` (the project) with `mode` and `backdate`
    AssignMeetings,   // the panel's meeting assignment
    TimeEntry,        // the panel's manual time entry
    Reports,          // the reports
    Settings,         // the settings
    Quit,             // quit the application
    ToggleMiniTimer,  // switch the mini timer on or off
  };
  Kind kind = Kind::Open;
  std::string id;
  orchestrator::timers::StartMode mode = orchestrator::timers::StartMode::replace;
  bool backdate = false;
  friend bool operator==(const TrayAction&, const TrayAction&) = default;
};

// The action as the log prints it: `Open`, `Stop("e1")`,
// `Start { project_id: "p1", mode: Replace, backdate: false }`.
std::string action_text(const TrayAction& action);

// The action of an item id: the fixed ids, and "stop:", "p:", "s0:", "s1:", "c:" and "m:"
// followed by a non-empty rest (taken verbatim, colons included); nothing for anything else.
std::optional<TrayAction> parse_menu_id(std::string_view id);

// The menu for the snapshot at `now` in the language ("de" or "en").
std::vector<TrayMenuItem> build_menu_items(const ipc::AppSnapshot& snapshot, tavo_core::Instant now,
                                           std::string_view language);

// The stop row of one running timer: "stop:<entry>", its label cut to 40 characters and its
// elapsed time.
TrayMenuItem running_timer_item(const ipc::RunningTimer& timer, tavo_core::Instant now, std::string_view language);

// The items in pre-order (a submenu before its children), separators left out.
std::vector<std::reference_wrapper<const TrayMenuItem>> flatten_items(const std::vector<TrayMenuItem>& items);

// The text as the native menu item gets it. The desktop's menus show their labels as written
// (no mnemonic marker), so only a tab, which would open a gap, becomes a blank.
std::string escape_menu_text(std::string_view text);

// Whole minutes of `minutes` as "HH:MM" (at least two digits each; a negative count as 0).
std::string elapsed_form(std::int64_t minutes);
// As "H:MM" (hours without leading zeros; a negative count as 0).
std::string total_form(std::int64_t minutes);
// Whole minutes from `start` to `now`; a start in the future counts as 0.
std::int64_t elapsed_minutes(tavo_core::Instant start, tavo_core::Instant now);

// The catalogue text of the key with its placeholders in positional form ("%1$@", ...) and
// its literal percent signs doubled: what the status-title helpers fill.
std::string status_template(std::string_view language, std::string_view key);

// The status title's fields for the running timers at `now`.
std::string status_tooltip(std::span<const ipc::RunningTimer> timers, std::int64_t today_minutes,
                           tavo_core::Instant now, std::string_view language);
std::string status_label(std::span<const ipc::RunningTimer> timers, tavo_core::calc::status_title::TrayLabelMode mode,
                         tavo_core::Instant now, std::string_view language);
std::string status_window_title(std::span<const ipc::RunningTimer> timers, tavo_core::Instant now,
                                std::string_view language);

// Empty without timers; "<label> - HH:MM" for one; the time since the earliest start for more.
std::string running_summary(std::span<const ipc::RunningTimer> timers, tavo_core::Instant now,
                            std::string_view language);

}  // namespace tavo_app::surface::tray
