#pragma once
// The reminder about timers left running: the worker "tavo-reminder" checks every 15 s and,
// once the same set of running entries has run for the configured hours, shows one desktop
// notification naming the latest-started timer's project, the whole hours it has really run
// and, when several run, how many. The notification goes through libnotify on the worker's thread, never
// on the main one.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavo_app/services/worker_stop.hpp"
#include "tavo_app/settings/sections.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator::reminder {

inline constexpr std::chrono::seconds kInterval{15};

// The reminder worker's memory of the running entries.
struct ReminderTracker {
  std::vector<std::string> running_ids;  // as last seen, in the store's order
  tavo_core::Instant since;              // when that list last changed
  bool reminded = false;
};

// The hours a reminder waits for: `afterHours` when positive, else 4.
double reminder_hours(const ::tavo_app::settings::ReminderSettings& reminder);

// Due once per unchanged, non-empty list of running entries after `afterHours` (4 when not
// positive); a changed list (order counts) starts the wait again.
bool replace_if_changed(ReminderTracker& tracker, tavo_core::Instant now, const std::vector<std::string>& running_ids,
                        const ::tavo_app::settings::ReminderSettings& reminder);

// Shows one notification; the facility's error text when it cannot. Any thread but the main one.
using Notify = std::function<tavo_core::Result<void, std::string>(const std::string& title, const std::string& body)>;
// Through the shell's notification facility (libnotify on the session bus).
Notify desktop_notifier();

// A key's text in the interface language, none when the catalogue has no such key.
using Lookup = std::function<std::optional<std::string>(std::string_view key)>;

struct ReminderTexts {
  std::string title;
  std::string body;
};
// The title and the body for `running` entries, `project` the name of the one started last,
// which has run `running_seconds`: the body names the whole hours it has really run (never
// negative); with more than one timer the title says how many run ("tray.running").
ReminderTexts reminder_texts(const Lookup& lookup, const std::string& project, std::size_t running,
                             std::int64_t running_seconds);

// Whether the reminder is due for the running entries (in start order; a changed list starts
// the wait again): the hours to wait for (`afterHours`, 4 when not positive) when due, else none.
std::optional<double> reminder_due(ReminderTracker& memory, tavo_core::Instant now, std::vector<std::string> running_ids,
                                   const ::tavo_app::settings::ReminderSettings& reminder);

// Shows the reminder naming `entry`'s project (the fallback text without one), the latest
// started of `running` timers, whose start counts as `seen_since` when it has none; logs
// "reminder notification (<hours> h)", and a failure to show it.
void reminder_tick(const state::AppState& state, const tavo_core::TimeEntry& entry, double hours, std::size_t running,
                   tavo_core::Instant seen_since, const Notify& notify);

// One turn: reads the running entries, updates the memory and, when due, shows the reminder.
void reminder_turn(const state::AppState& state, ReminderTracker& memory, const Notify& notify);

// The body of "tavo-reminder": a turn every 15 s until the state is gone or the stop signal.
void reminder_worker(std::weak_ptr<state::AppState> weak, std::shared_ptr<services::StopSignal> stop, Notify notify);

}  // namespace tavo_app::orchestrator::reminder
