#include "tavo_app/tray/menu.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "tavo_app/snapshot/lists.hpp"
#include "tavo_app/surface/rows.hpp"
#include "tavo_app/surface/text.hpp"
#include "tavo_core/calc/status_title.hpp"
#include "tavo_core/time.hpp"

namespace tavo_app::surface::tray {

namespace {

namespace st = tavo_core::calc::status_title;
using Kind = TrayAction::Kind;
using orchestrator::timers::StartMode;

constexpr std::size_t kStopRows = 4;
constexpr std::size_t kChips = 3;
constexpr std::size_t kLabelChars = 40;
constexpr std::string_view kMarker = "\uE000";

std::string text_of(std::string_view language, std::string_view key, const std::vector<text::TemplateArg>& args = {}) {
  return text::localized_format(language, key, args);
}

st::StatusTimer status_view(const ipc::RunningTimer& timer) {
  return {timer.description, timer.project_name, timer.client_color, timer.started_at};
}

std::vector<st::StatusTimer> status_views(std::span<const ipc::RunningTimer> timers) {
  std::vector<st::StatusTimer> views;
  views.reserve(timers.size());
  for (const auto& timer : timers) views.push_back(status_view(timer));
  return views;
}

st::StatusItem status_of(std::span<const ipc::RunningTimer> timers, std::int64_t minutes, tavo_core::Instant now,
                         st::TrayLabelMode mode, std::string_view language) {
  const std::string lang(language);
  return st::compose_status(status_views(timers), minutes, now, mode,
                            [lang](std::string_view key) { return status_template(lang, key); });
}

// The suggestion's detail: its reason and the untracked minutes, joined by " · ".
std::string suggestion_detail(const ipc::AppSnapshot& snapshot, const ipc::MenuSuggestion& suggestion,
                              std::string_view language) {
  std::string reason;
  if (suggestion.reason.kind == ipc::SuggestionReasonKind::recent) {
    reason = text_of(language, "menubar.suggestion.reason.recent");
  } else if (suggestion.reason.app_name) {
    reason = text_of(language, "menubar.suggestion.reason.appOpen", {*suggestion.reason.app_name});
  }
  std::string untracked;
  const bool has_count = snapshot.untracked.has_value() || suggestion.reason.untracked_minutes.has_value();
  const std::int64_t count = snapshot.untracked ? snapshot.untracked->minutes : suggestion.reason.untracked_minutes.value_or(0);
  if (has_count && count > 0) untracked = text_of(language, "menubar.suggestion.untracked", {count});
  if (!reason.empty() && !untracked.empty()) return reason + " · " + untracked;
  return reason.empty() ? untracked : reason;
}

// Drops a separator that would come first or follow another, then the trailing ones.
void tidy_separators(std::vector<TrayMenuItem>& items) {
  std::vector<TrayMenuItem> kept;
  kept.reserve(items.size());
  for (auto& item : items) {
    const bool separator = item.kind == TrayMenuItem::Kind::separator;
    if (separator && (kept.empty() || kept.back().kind == TrayMenuItem::Kind::separator)) continue;
    kept.push_back(std::move(item));
  }
  while (!kept.empty() && kept.back().kind == TrayMenuItem::Kind::separator) kept.pop_back();
  items = std::move(kept);
}

void append_running_section(std::vector<TrayMenuItem>& items, const ipc::AppSnapshot& snapshot, tavo_core::Instant now,
                            std::string_view language) {
  const auto& timers = snapshot.timers;
  if (timers.empty()) {
    const std::int64_t today = running_minutes_total(snapshot.today, now);
    items.push_back(TrayMenuItem::normal("today", text_of(language, "tray.today", {total_form(today)}), false));
    return;
  }
  if (timers.size() == 1) {
    items.push_back(running_timer_item(timers.front(), now, language));
    return;
  }
  const auto earliest = std::min_element(timers.begin(), timers.end(), [](const auto& a, const auto& b) {
                          return a.started_at < b.started_at;
                        })->started_at;
  const auto count = static_cast<std::int64_t>(timers.size());
  items.push_back(TrayMenuItem::normal(
      "running", text_of(language, "tray.running", {count, elapsed_form(elapsed_minutes(earliest, now))}), false));
  for (std::size_t i = 0; i < std::min(kStopRows, timers.size()); ++i) {
    items.push_back(running_timer_item(timers[i], now, language));
  }
  if (timers.size() > kStopRows) {
    items.push_back(TrayMenuItem::normal(
        "more-running", text_of(language, "tray.moreRunning", {count - static_cast<std::int64_t>(kStopRows)})));
  }
  items.push_back(TrayMenuItem::normal("stop-all", text_of(language, "tray.stopAll")));
}

// The suggestion and the chips; what they offered is kept for the parallel start.
std::vector<OfferedProject> append_offers(std::vector<TrayMenuItem>& items, const ipc::AppSnapshot& snapshot,
                                          std::string_view language) {
  const bool running = !snapshot.timers.empty();
  std::vector<OfferedProject> offered;
  if (const auto& s = snapshot.suggestion) {
    if (running) {
      items.push_back(TrayMenuItem::normal("s1:" + s->project_id, text_of(language, "tray.switchTo", {s->project_name})));
    } else {
      std::string label = text_of(language, "tray.start", {s->project_name, s->client_name});
      if (std::string detail = suggestion_detail(snapshot, *s, language); !detail.empty()) label += " – " + detail;
      items.push_back(TrayMenuItem::normal("s0:" + s->project_id, std::move(label)));
    }
    offered.push_back({s->project_id, s->project_name, s->client_name});
  }
  std::size_t taken = 0;
  for (const auto& chip : snapshot.chips) {
    if (taken == kChips) break;
    if (snapshot.suggestion && chip.project_id == snapshot.suggestion->project_id) continue;
    items.push_back(TrayMenuItem::normal(
        "c:" + chip.project_id, running ? text_of(language, "tray.switchTo", {chip.project_name})
                                        : text_of(language, "tray.start", {chip.project_name, chip.client_name})));
    offered.push_back({chip.project_id, chip.project_name, chip.client_name});
    ++taken;
  }
  return offered;
}

void append_more_projects(std::vector<TrayMenuItem>& items, const ipc::AppSnapshot& snapshot, tavo_core::Instant now,
                          std::string_view language) {
  const auto& clients = snapshot.panel.clients;
  const auto client_items = tray_running_items(clients, now);
  std::vector<TrayMenuItem> submenus;
  std::size_t next = 0;
  for (const auto& client : clients) {
    if (client.projects.empty()) continue;
    const TrayClientItem& made = client_items[next++];
    std::vector<TrayMenuItem> rows;
    for (auto& row : orchestrator::lists::tray_project_rows(client.projects, now)) {
      rows.push_back(TrayMenuItem::check(std::move(row.id), std::move(row.title), row.checked, row.enabled));
    }
    submenus.push_back(TrayMenuItem::submenu(made.id, made.label, std::move(rows)));
  }
  if (!submenus.empty()) {
    items.push_back(TrayMenuItem::submenu("more", text_of(language, "tray.moreProjects"), std::move(submenus)));
  }
}

std::optional<TrayAction> prefixed(std::string_view prefix, std::string rest) {
  if (prefix == "stop") return TrayAction{Kind::Stop, std::move(rest), StartMode::replace, false};
  if (prefix == "p") return TrayAction{Kind::Start, std::move(rest), StartMode::parallel, false};
  if (prefix == "s0") return TrayAction{Kind::Start, std::move(rest), StartMode::replace, true};
  if (prefix == "s1" || prefix == "c" || prefix == "m") return TrayAction{Kind::Start, std::move(rest), StartMode::replace, false};
  return std::nullopt;
}

std::string_view kind_name(Kind kind) {
  static constexpr std::array<std::string_view, 11> kNames = {
      "Open", "Stop", "ShowRunning", "StopAll", "Start", "AssignMeetings", "TimeEntry", "Reports", "Settings", "Quit",
      "ToggleMiniTimer"};
  return kNames[static_cast<std::size_t>(kind)];
}

void flatten_into(const std::vector<TrayMenuItem>& items, std::vector<std::reference_wrapper<const TrayMenuItem>>& out) {
  for (const auto& item : items) {
    if (item.kind == TrayMenuItem::Kind::separator) continue;
    out.emplace_back(item);
    if (item.kind == TrayMenuItem::Kind::submenu) flatten_into(item.children, out);
  }
}

}  // namespace

std::string action_text(const TrayAction& action) {
  switch (action.kind) {
    case Kind::Stop:
      return fmt::format("Stop(\"{}\")", action.id);
    case Kind::Start:
      return fmt::format("Start {{ project_id: \"{}\", mode: {}, backdate: {} }}", action.id,
                         orchestrator::timers::debug_name(action.mode), action.backdate);
    default:
      return std::string(kind_name(action.kind));
  }
}

std::optional<TrayAction> parse_menu_id(std::string_view id) {
  static constexpr std::array<std::pair<std::string_view, Kind>, 9> kFixed = {{
      {"open", Kind::Open},
      {"more-running", Kind::ShowRunning},
      {"stop-all", Kind::StopAll},
      {"meetings", Kind::AssignMeetings},
      {"entry", Kind::TimeEntry},
      {"reports", Kind::Reports},
      {"settings", Kind::Settings},
      {"quit", Kind::Quit},
      {"mini-timer", Kind::ToggleMiniTimer},
  }};
  for (const auto& [name, kind] : kFixed) {
    if (id == name) return TrayAction{kind, {}, StartMode::replace, false};
  }
  const std::size_t colon = id.find(':');
  if (colon == std::string_view::npos || colon + 1 == id.size()) return std::nullopt;
  return prefixed(id.substr(0, colon), std::string(id.substr(colon + 1)));
}

std::vector<TrayMenuItem> build_menu_items(const ipc::AppSnapshot& snapshot, tavo_core::Instant now,
                                           std::string_view language) {
  std::vector<TrayMenuItem> items;
  items.push_back(TrayMenuItem::normal("open", text_of(language, "tray.open")));
  items.push_back(TrayMenuItem::separator());
  append_running_section(items, snapshot, now, language);
  items.push_back(TrayMenuItem::separator());
  const std::vector<OfferedProject> offered = append_offers(items, snapshot, language);
  if (!snapshot.timers.empty() && !offered.empty()) {
    std::vector<TrayMenuItem> rows;
    for (auto& row : orchestrator::lists::tray_start_rows(offered, language)) {
      rows.push_back(TrayMenuItem::normal(std::move(row.id), std::move(row.title), row.enabled));
    }
    items.push_back(TrayMenuItem::submenu("parallel", text_of(language, "menubar.startChoice.parallel"), std::move(rows)));
  }
  append_more_projects(items, snapshot, now, language);
  if (!snapshot.unassigned.empty()) {
    items.push_back(TrayMenuItem::separator());
    items.push_back(TrayMenuItem::normal(
        "meetings", text_of(language, "tray.meetings", {static_cast<std::int64_t>(snapshot.unassigned.size())})));
  }
  items.push_back(TrayMenuItem::separator());
  items.push_back(TrayMenuItem::normal("entry", text_of(language, "tray.timeEntry")));
  items.push_back(TrayMenuItem::normal("reports", text_of(language, "tray.reports")));
  if (snapshot.shell.mini_timer.availability == ipc::MiniTimerAvailability::available) {
    items.push_back(TrayMenuItem::check("mini-timer", text_of(language, "tray.miniTimer"), snapshot.settings.mini_timer.enabled));
  }
  items.push_back(TrayMenuItem::normal("settings", text_of(language, "tray.settings")));
  items.push_back(TrayMenuItem::separator());
  items.push_back(TrayMenuItem::normal("quit", text_of(language, "menubar.action.quit")));
  tidy_separators(items);
  return items;
}

TrayMenuItem running_timer_item(const ipc::RunningTimer& timer, tavo_core::Instant now, std::string_view language) {
  const std::string label = st::truncate_chars(timer_display_label(timer, language), kLabelChars);
  return TrayMenuItem::normal("stop:" + timer.entry_id,
                              text_of(language, "tray.stop", {label, elapsed_form(elapsed_minutes(timer.started_at, now))}));
}

std::vector<std::reference_wrapper<const TrayMenuItem>> flatten_items(const std::vector<TrayMenuItem>& items) {
  std::vector<std::reference_wrapper<const TrayMenuItem>> out;
  flatten_into(items, out);
  return out;
}

std::string escape_menu_text(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\t', ' ');
  return out;
}

std::string elapsed_form(std::int64_t minutes) {
  minutes = std::max<std::int64_t>(minutes, 0);
  return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
}

std::string total_form(std::int64_t minutes) {
  minutes = std::max<std::int64_t>(minutes, 0);
  return fmt::format("{}:{:02}", minutes / 60, minutes % 60);
}

std::int64_t elapsed_minutes(tavo_core::Instant start, tavo_core::Instant now) {
  const double seconds = tavo_core::seconds_between(start, now);
  if (!(seconds >= 1)) return 0;
  return static_cast<std::int64_t>(std::trunc(seconds)) / 60;
}

std::string status_template(std::string_view language, std::string_view key) {
  std::vector<text::TemplateArg> markers;
  for (int k = 1; k <= 9; ++k) markers.emplace_back(std::string(kMarker) + static_cast<char>('0' + k));
  const std::string filled = text_of(language, key, markers);
  std::string out;
  out.reserve(filled.size() + 16);
  for (std::size_t i = 0; i < filled.size(); ++i) {
    if (filled.compare(i, kMarker.size(), kMarker) == 0 && i + kMarker.size() < filled.size()) {
      out += '%';
      out += filled[i + kMarker.size()];
      out += "$@";
      i += kMarker.size();
    } else if (filled[i] == '%') {
      out += "%%";
    } else {
      out += filled[i];
    }
  }
  return out;
}

std::string status_tooltip(std::span<const ipc::RunningTimer> timers, std::int64_t today_minutes,
                           tavo_core::Instant now, std::string_view language) {
  return status_of(timers, today_minutes, now, st::TrayLabelMode::off, language).tooltip;
}

std::string status_label(std::span<const ipc::RunningTimer> timers, st::TrayLabelMode mode, tavo_core::Instant now,
                         std::string_view language) {
  return status_of(timers, 0, now, mode, language).label;
}

std::string status_window_title(std::span<const ipc::RunningTimer> timers, tavo_core::Instant now,
                                std::string_view language) {
  return status_of(timers, 0, now, st::TrayLabelMode::off, language).window_title;
}

std::string running_summary(std::span<const ipc::RunningTimer> timers, tavo_core::Instant now,
                            std::string_view language) {
  const std::string lang(language);
  return st::status_title_text(status_views(timers), now,
                               [lang](std::string_view key) { return status_template(lang, key); });
}

}  // namespace tavo_app::surface::tray
