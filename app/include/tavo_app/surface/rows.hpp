#pragma once
// Per-item rules of the tray menu, the mini timer and the shortcut hint: the tray's client
// items with their time, the running timers' labels and colours, the projects the mini timer
// offers, the records of tray items and monitors, the shortcut's display text, and the idle
// test of a tracked AI agent session.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/settings/sections.hpp"

namespace tavo_app::surface {

// A tray item for a client: "client:<id>" and "<name>  HH:MM".
struct TrayClientItem {
  std::string id;
  std::string label;
};

// Clients with at least one project row, their base and running minutes at `now`.
std::vector<TrayClientItem> tray_running_items(std::span<const ipc::PanelClient> clients, tavo_core::Instant now);

// Whole minutes of the running parts at `now` (a part in the future adds none).
std::int64_t running_minutes(const ipc::LiveTotal& totals, tavo_core::Instant now);

// The recent projects found among the panel's rows, with their client's colour; at most 9.
std::vector<ipc::MiniTimerProject> mini_timer_candidates(std::span<const std::string> recent_project_ids,
                                                         std::span<const ipc::PanelClient> clients);

// The candidates not running, at most 3.
std::vector<ipc::MiniTimerProject> mini_timer_projects(std::span<const ipc::MiniTimerProject> candidates,
                                                       std::span<const std::string> running_project_ids);

// Minutes of the total at `now`: its base minutes and the whole minutes of each running part.
std::int64_t running_minutes_total(const ipc::LiveTotal& totals, tavo_core::Instant now);

// The timer's trimmed description, else its project name, else "menubar.project.unknown".
std::string timer_display_label(const ipc::RunningTimer& timer, std::string_view language);

// One packed colour per timer (red in the lowest byte, alpha in the highest): its client's
// colour when that reads as hexadecimal, else the default colour.
std::vector<std::uint32_t> timer_dot_colors(std::span<const ipc::RunningTimer> timers);

// A check item of the tray menu.
struct TrayCheckItem {
  std::string id;
  std::string title;
  bool checked = false;
  bool enabled = true;
  friend bool operator==(const TrayCheckItem&, const TrayCheckItem&) = default;
};

// A plain item of the tray menu.
struct TrayPlainItem {
  std::string id;
  std::string title;
  bool enabled = true;
  friend bool operator==(const TrayPlainItem&, const TrayPlainItem&) = default;
};

// A project the tray menu offers to start.
struct OfferedProject {
  std::string project_id;
  std::string project_name;
  std::string client_name;
};

// A monitor as the shell lists it, in physical pixels.
struct ShellMonitor {
  std::optional<std::string> name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t work_x = 0;
  std::int32_t work_y = 0;
  std::uint32_t work_width = 0;
  std::uint32_t work_height = 0;
  double scale = 1.0;
};

// A monitor as the window placement works with it; all in physical pixels.
struct MonitorRect {
  std::optional<std::string> name;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double work_x = 0;
  double work_y = 0;
  double work_width = 0;
  double work_height = 0;
  double scale = 1.0;
  friend bool operator==(const MonitorRect&, const MonitorRect&) = default;
};

// How the shortcut is shown: named keys with the Windows or the generic system key, or symbols.
enum class ShortcutStyle : std::uint8_t { windows_names = 0, generic_names = 1, symbols = 2 };
std::string shortcut_display_text(std::string_view accelerator, ShortcutStyle style, std::string_view language);

// A tracked session: its key and its last activity.
struct TrackedSession {
  std::string key;
  tavo_core::Instant last_activity;
};

// Idle after more than the tool's idle minutes (at least 1) without activity; a key without a
// tool takes claude's minutes.
bool agent_session_is_idle(const TrackedSession& session, tavo_core::Instant now, const settings::AgentIdleMinutes& idle,
                           const std::map<std::string, ipc::AgentTool>& tool_of_session);

}  // namespace tavo_app::surface
