#include "small_windows/mini/state_view.hpp"

#include <algorithm>

#include "tavo_app/settings/ui_language.hpp"
#include "tavo_app/surface/rows.hpp"
#include "tavo_app/surface/text.hpp"
#include "tavo_core/calc/status_title.hpp"

namespace tavo_app::surface::mini {

namespace {

namespace st = tavo_core::calc::status_title;

constexpr std::size_t kRows = 6;

std::string text_of(std::string_view language, std::string_view key, std::vector<surface::text::TemplateArg> args = {}) {
  return surface::text::localized_format(language, key, args);
}

std::optional<std::string> timer_color(const ipc::RunningTimer& timer) {
  if (!timer.client_color) return std::nullopt;
  const auto packed = st::parse_hex_color(*timer.client_color);
  if (!packed) return std::nullopt;
  return st::color_text(*packed);
}

std::vector<st::StatusTimer> status_timers(std::span<const ipc::RunningTimer> timers) {
  std::vector<st::StatusTimer> out;
  for (const auto& t : timers) out.push_back({t.description, t.project_name, t.client_color, t.started_at});
  return out;
}

}  // namespace

std::vector<ipc::MiniTimerRow> running_rows(std::span<const ipc::RunningTimer> timers, std::string_view language,
                                            tavo_core::Instant now, std::size_t limit) {
  std::vector<ipc::MiniTimerRow> rows;
  for (const auto& timer : timers) {
    if (rows.size() == limit) break;
    const std::string label = surface::timer_display_label(timer, language);
    rows.push_back({timer.entry_id, label, st::elapsed_text(timer.started_at, now), timer_color(timer).value_or(""),
                    text_of(language, "miniTimer.stop", {label})});
  }
  return rows;
}

ipc::MiniTimerView build_state(std::span<const ipc::RunningTimer> timers, tavo_core::Instant now,
                               settings::TrayLabelMode mode, std::string_view language,
                               std::span<const ipc::MiniTimerProject> candidates) {
  ipc::MiniTimerView view;
  view.a11y_hint = text_of(language, "miniTimer.a11y.hint");
  view.labels = {text_of(language, "miniTimer.list.running"), text_of(language, "miniTimer.list.start"),
                 text_of(language, "miniTimer.list.parallelHint"), text_of(language, "miniTimer.list.open"),
                 text_of(language, "miniTimer.list.toggle")};
  std::vector<std::string> running_projects;
  for (const auto& t : timers) {
    if (t.project_id) running_projects.push_back(*t.project_id);
  }
  view.projects = surface::mini_timer_projects(candidates, running_projects);
  view.rows = running_rows(timers, language, now, kRows);

  if (timers.empty()) {
    view.icon_state = st::IconState::idle;
    view.a11y_label = text_of(language, "miniTimer.a11y.idle");
    view.projects = surface::mini_timer_projects(candidates.empty() ? candidates : candidates.subspan(1), running_projects);
    if (view.projects.size() > 2) view.projects.resize(2);
    if (!candidates.empty()) {
      const auto& next = candidates.front();
      view.color = next.color;
      view.next_project_id = next.project_id;
      view.next_project_name = next.name;
      view.next_prefix = text_of(language, "miniTimer.next");
      view.action_label = text_of(language, "miniTimer.start", {next.name});
    }
    return view;
  }

  const std::string lang(language);
  const auto translate = [&lang](std::string_view key) { return text_of(lang, key); };
  view.a11y_label = text_of(language, "miniTimer.a11y.running", {st::status_title_text(status_timers(timers), now, translate)});
  const auto earliest = std::min_element(timers.begin(), timers.end(), [](const auto& a, const auto& b) {
                          return a.started_at < b.started_at;
                        })->started_at;
  if (mode != settings::TrayLabelMode::off) view.time = st::elapsed_text(earliest, now);
  if (timers.size() == 1) {
    const auto& timer = timers.front();
    const std::string label = surface::timer_display_label(timer, language);
    view.icon_state = st::IconState::running;
    if (mode == settings::TrayLabelMode::task_and_time) view.task = label;
    view.entry_id = timer.entry_id;
    view.color = timer_color(timer);
    view.action_label = text_of(language, "miniTimer.stop", {label});
    return view;
  }
  view.icon_state = st::IconState::multi;
  const auto colors = surface::timer_dot_colors(timers);
  for (std::size_t i = 0; i < colors.size() && i < st::kMaxDots; ++i) view.dot_colors.push_back(st::color_text(colors[i]));
  view.overflow = static_cast<std::uint32_t>(timers.size() > st::kMaxDots ? timers.size() - st::kMaxDots : 0);
  return view;
}

ipc::MiniTimerView build_state(const ipc::AppSnapshot& snapshot, tavo_core::Instant now) {
  const auto candidates = surface::mini_timer_candidates(snapshot.recent_project_ids, snapshot.panel.clients);
  return build_state(snapshot.timers, now, snapshot.settings.tray_label, settings::resolve_ui_language(snapshot.settings),
                     candidates);
}

void set_opens_down(ipc::MiniTimerView& state, bool opens_down) { state.opens_down = opens_down; }

}  // namespace tavo_app::surface::mini
