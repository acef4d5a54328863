#include "tavo_app/orchestrator/reminder.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "tavo_app/settings/catalog.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_core/calc/l10n.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"
#include "tavo_shell/plugins/notification.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::orchestrator::reminder {
namespace {

constexpr std::string_view kLogTarget = "tavo_app::orchestrator";

std::optional<std::string> fill(const Lookup& lookup, std::string_view key, const std::vector<std::string>& args) {
  auto text = lookup(key);
  if (!text) return std::nullopt;
  return tavo_core::calc::l10n::format_placeholders(*text, args);
}

std::string plain_decimal(double value) {
  std::string text = fmt::format("{}", value);
  if (text.size() > 2 && text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

// Latest start last; entries without a start after all others.
void sort_by_start(std::vector<tavo_core::TimeEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const tavo_core::TimeEntry& a, const tavo_core::TimeEntry& b) {
    if (a.start_time && b.start_time) return *a.start_time < *b.start_time;
    return a.start_time.has_value() && !b.start_time.has_value();
  });
}

}  // namespace

double reminder_hours(const settings::ReminderSettings& reminder) {
  return reminder.after_hours > 0 ? reminder.after_hours : 4.0;
}

bool replace_if_changed(ReminderTracker& tracker, tavo_core::Instant now, const std::vector<std::string>& running_ids,
                        const settings::ReminderSettings& reminder) {
  if (tracker.running_ids != running_ids) {
    tracker.running_ids = running_ids;
    tracker.since = now;
    tracker.reminded = false;
  }
  if (tracker.running_ids.empty() || tracker.reminded || !reminder.enabled) return false;
  const double threshold = 3600.0 * reminder_hours(reminder);
  const double elapsed = std::trunc(tavo_core::seconds_between(tracker.since, now));
  if (threshold > elapsed) return false;
  tracker.reminded = true;
  return true;
}

Notify desktop_notifier() {
  return [](const std::string& title, const std::string& body) {
    return tavo_shell::notification::show(tavo_shell::notification::Notice{title, body, {}});
  };
}

ReminderTexts reminder_texts(const Lookup& lookup, const std::string& project, std::size_t running,
                             std::int64_t running_seconds) {
  // The catalogue's sentence holds whole hours: the hours really run, cut toward zero.
  const std::int64_t hours = std::max<std::int64_t>(running_seconds, 0) / 3600;
  ReminderTexts texts;
  if (running > 1) {
    // Several timers: the title says how many run and which one the body names.
    texts.title = fill(lookup, "tray.running", {std::to_string(running), project}).value_or("tray.running");
  } else {
    texts.title = lookup("reminder.title").value_or("reminder.title");
  }
  texts.body = fill(lookup, "reminder.body", {std::to_string(hours), project}).value_or("reminder.body");
  return texts;
}

std::optional<double> reminder_due(ReminderTracker& memory, tavo_core::Instant now, std::vector<std::string> running_ids,
                                   const ::tavo_app::settings::ReminderSettings& reminder) {
  if (!replace_if_changed(memory, now, running_ids, reminder)) return std::nullopt;
  return reminder_hours(reminder);
}

void reminder_tick(const state::AppState& state, const tavo_core::TimeEntry& entry, double hours, std::size_t running,
                   tavo_core::Instant seen_since, const Notify& notify) {
  const std::string language = state.ui_language();
  const Lookup lookup = [&language](std::string_view key) {
    if (auto desktop = settings::catalog_lookup(language, std::string(key) + ".desktop")) return desktop;
    return settings::catalog_lookup(language, key);
  };
  std::optional<std::string> project;
  if (entry.project_id) {
    if (auto found = state.store().get_project(*entry.project_id); found && *found) project = (*found)->name;
  }
  if (!project) project = lookup("reminder.unknownProject").value_or("reminder.unknownProject");
  // How long the named timer has really run; a clock set back before its start counts as none.
  const tavo_core::Instant now = state.clock().utc_now();
  const tavo_core::Instant started = entry.start_time.value_or(seen_since);
  const std::int64_t running_seconds = std::max<std::int64_t>(now.unix_seconds() - started.unix_seconds(), 0);
  const ReminderTexts texts = reminder_texts(lookup, *project, running, running_seconds);

  tavo_core::log::info(kLogTarget, "reminder notification ({} h)", plain_decimal(hours));
  if (auto shown = notify(texts.title, texts.body); !shown) {
    tavo_core::log::warn(kLogTarget, "reminder notification: {}", shown.error());
  }
}

void reminder_turn(const state::AppState& state, ReminderTracker& memory, const Notify& notify) {
  auto running = state.store().running_entries();
  if (!running) return;
  sort_by_start(*running);
  std::vector<std::string> ids;
  ids.reserve(running->size());
  for (const auto& entry : *running) ids.push_back(entry.id);
  const tavo_core::Instant now = state.clock().utc_now();
  const auto hours = reminder_due(memory, now, std::move(ids), state.settings().reminder);
  if (!hours || running->empty()) return;
  reminder_tick(state, running->back(), *hours, running->size(), memory.since, notify);
}

void reminder_worker(std::weak_ptr<state::AppState> weak, std::shared_ptr<services::StopSignal> stop, Notify notify) {
  ReminderTracker memory;
  if (auto state = weak.lock()) memory.since = state->clock().utc_now();
  while (!stop->wait_for(kInterval)) {
    auto state = weak.lock();
    if (!state) return;
    reminder_turn(*state, memory, notify);
  }
}

}  // namespace tavo_app::orchestrator::reminder
