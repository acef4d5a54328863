#include "tavo_app/surface/rows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "tavo_app/surface/text.hpp"
#include "tavo_core/calc/status_title.hpp"
#include "tavo_core/time.hpp"

namespace tavo_app::surface {

namespace {

constexpr std::size_t kMiniCandidates = 9;
constexpr std::size_t kMiniProjects = 3;

std::string key_name(std::string_view language, std::string_view key) {
  return text::localized_format(language, "settings.general.shortcut.key." + std::string(key), {});
}

std::string map_token(std::string_view token, ShortcutStyle style, std::string_view language) {
  const bool symbols = style == ShortcutStyle::symbols;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> modifiers = {
      {{"Ctrl", "\u2303"}, {"Alt", "\u2325"}, {"Shift", "\u21E7"}}};
  for (const auto& [name, symbol] : modifiers) {
    if (token != name) continue;
    if (symbols) return std::string(symbol);
    std::string lower(name);
    lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
    return key_name(language, lower);
  }
  if (token == "Super") {
    if (symbols) return "\u2318";
    return key_name(language, style == ShortcutStyle::windows_names ? "superWindows" : "super");
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> fixed = {
      {{"Up", "\u2191"}, {"Down", "\u2193"}, {"Left", "\u2190"}, {"Right", "\u2192"}, {"Minus", "-"}, {"Equal", "="},
       {"Quote", "'"}, {"Comma", ","}, {"Slash", "/"}, {"Period", "."}, {"Backslash", "\\"}, {"Semicolon", ";"},
       {"Backquote", "`"}, {"BracketLeft", "["}, {"BracketRight", "]"}}};
  for (const auto& [name, text] : fixed) {
    if (token == name) return std::string(text);
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> named = {
      {{"Tab", "tab"}, {"End", "end"}, {"Home", "home"}, {"Delete", "delete"}, {"Insert", "insert"},
       {"PageUp", "pageUp"}, {"PageDown", "pageDown"}, {"Escape", "escape"}, {"Space", "space"}, {"Enter", "enter"},
       {"Backspace", "backspace"}}};
  for (const auto& [name, key] : named) {
    if (token == name) return key_name(language, key);
  }
  if (token.size() == 4 && token.starts_with("Num") && token[3] >= '0' && token[3] <= '9') {
    return "Num " + std::string(1, token[3]);
  }
  return std::string(token);
}

}  // namespace

std::int64_t running_minutes(const ipc::LiveTotal& totals, tavo_core::Instant now) {
  std::int64_t sum = 0;
  for (const auto& part : totals.running) {
    const double seconds = std::floor(tavo_core::seconds_between(part.started_at, now));
    if (seconds > 0) sum += static_cast<std::int64_t>(seconds) / 60;
  }
  return sum;
}

std::int64_t running_minutes_total(const ipc::LiveTotal& totals, tavo_core::Instant now) {
  return totals.base_minutes + running_minutes(totals, now);
}

std::string timer_display_label(const ipc::RunningTimer& timer, std::string_view language) {
  const tavo_core::calc::status_title::StatusTimer status{timer.description, timer.project_name, std::nullopt,
                                                          timer.started_at};
  const std::string lang(language);
  return tavo_core::calc::status_title::unknown_project_label(
      status, [&lang](std::string_view key) { return text::localized_format(lang, key, {}); });
}

std::vector<std::uint32_t> timer_dot_colors(std::span<const ipc::RunningTimer> timers) {
  namespace st = tavo_core::calc::status_title;
  std::vector<std::uint32_t> colors;
  colors.reserve(timers.size());
  for (const auto& timer : timers) {
    std::optional<std::uint32_t> parsed;
    if (timer.client_color) parsed = st::parse_hex_color(*timer.client_color);
    colors.push_back(parsed.value_or(st::kDefaultColor));
  }
  return colors;
}

std::vector<TrayClientItem> tray_running_items(std::span<const ipc::PanelClient> clients, tavo_core::Instant now) {
  std::vector<TrayClientItem> items;
  for (const auto& client : clients) {
    if (client.projects.empty()) continue;
    double total = static_cast<double>(running_minutes(client.totals, now) + client.totals.base_minutes) * 60.0;
    if (!std::isfinite(total) || total < 0) total = 0;
    const auto seconds = static_cast<std::uint64_t>(total);
    items.push_back({"client:" + client.id,
                     fmt::format("{}  {:02}:{:02}", client.name, seconds / 3600, seconds % 3600 / 60)});
  }
  return items;
}

std::vector<ipc::MiniTimerProject> mini_timer_candidates(std::span<const std::string> recent_project_ids,
                                                         std::span<const ipc::PanelClient> clients) {
  std::vector<ipc::MiniTimerProject> out;
  for (const auto& id : recent_project_ids) {
    if (out.size() == kMiniCandidates) break;
    bool found = false;
    for (const auto& client : clients) {
      for (const auto& project : client.projects) {
        if (project.id != id) continue;
        out.push_back({project.id, project.name, client.color});
        found = true;
        break;
      }
      if (found) break;
    }
  }
  return out;
}

std::vector<ipc::MiniTimerProject> mini_timer_projects(std::span<const ipc::MiniTimerProject> candidates,
                                                       std::span<const std::string> running_project_ids) {
  std::vector<ipc::MiniTimerProject> out;
  for (const auto& candidate : candidates) {
    if (out.size() == kMiniProjects) break;
    if (std::find(running_project_ids.begin(), running_project_ids.end(), candidate.project_id) !=
        running_project_ids.end()) {
      continue;
    }
    out.push_back(candidate);
  }
  return out;
}

std::string shortcut_display_text(std::string_view accelerator, ShortcutStyle style, std::string_view language) {
  std::string out;
  std::size_t begin = 0;
  bool first = true;
  while (true) {
    const std::size_t plus = accelerator.find('+', begin);
    const std::string_view token = accelerator.substr(begin, plus == std::string_view::npos ? plus : plus - begin);
    if (!first && style != ShortcutStyle::symbols) out += '+';
    out += map_token(token, style, language);
    first = false;
    if (plus == std::string_view::npos) break;
    begin = plus + 1;
  }
  return out;
}

bool agent_session_is_idle(const TrackedSession& session, tavo_core::Instant now, const settings::AgentIdleMinutes& idle,
                           const std::map<std::string, ipc::AgentTool>& tool_of_session) {
  std::int32_t minutes = idle.claude;
  if (auto it = tool_of_session.find(session.key); it != tool_of_session.end()) {
    minutes = it->second == ipc::AgentTool::codex ? idle.codex
              : it->second == ipc::AgentTool::antigravity ? idle.antigravity
                                                          : idle.claude;
  }
  const double threshold = static_cast<double>(std::max<std::int32_t>(minutes, 1)) * 60.0;
  return tavo_core::seconds_between(session.last_activity, now) > threshold;
}

}  // namespace tavo_app::surface
