#include "tavo_app/snapshot/parts.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::snapshot {

namespace {

constexpr std::string_view kPeluPrefix = "pelu-";

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool all_hex(std::string_view text) { return std::all_of(text.begin(), text.end(), is_hex); }

bool hyphenated(std::string_view t) {
  if (t.size() != 36) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? t[i] != '-' : !is_hex(t[i])) return false;
  }
  return true;
}

bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::int64_t whole_minutes(const Instant& from, const Instant& to) {
  const double minutes = std::trunc(tavo_core::seconds_between(from, to) / 60.0);
  return minutes > 0 ? static_cast<std::int64_t>(minutes) : 0;
}

ipc::EntryOrigin origin_of(const tavo_core::TimeEntry& entry) {
  if (!entry.is_manual) return ipc::EntryOrigin::timer;
  if (entry.project_id) return ipc::EntryOrigin::manual;
  if (is_uuid_text(entry.id)) return ipc::EntryOrigin::backfill;
  return ipc::EntryOrigin::import_;
}

}  // namespace

bool is_uuid_text(std::string_view text) {
  if (text.size() == 32) return all_hex(text);
  if (hyphenated(text)) return true;
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') return hyphenated(text.substr(1, 36));
  if (starts_with_ignore_ascii_case(text, "urn:uuid:")) return hyphenated(text.substr(9));
  return false;
}

EntryProvenance entry_provenance(const tavo_core::TimeEntry& entry) {
  if (entry.id.size() > kPeluPrefix.size() && entry.id.starts_with(kPeluPrefix)) {
    return {ipc::EntryOrigin::pelu, entry.id.substr(kPeluPrefix.size())};
  }
  return {origin_of(entry), std::nullopt};
}

ipc::UnassignedEntry entry_view(tavo_core::TimeEntry entry) {
  ipc::UnassignedEntry view;
  auto provenance = entry_provenance(entry);
  view.origin = provenance.origin;
  view.pelu_meeting_uuid = std::move(provenance.pelu_meeting_uuid);
  view.description = std::move(entry.entry_description);
  view.start_time = entry.start_time;
  view.end_time = entry.end_time;
  view.duration_minutes = entry.duration.value_or(0);
  view.client_id = std::move(entry.client_id);
  view.id = std::move(entry.id);
  return view;
}

std::vector<ipc::UnassignedEntry> entry_views(std::vector<tavo_core::TimeEntry> entries) {
  std::vector<ipc::UnassignedEntry> views;
  views.reserve(entries.size());
  for (auto& entry : entries) views.push_back(entry_view(std::move(entry)));
  return views;
}

std::optional<ipc::UntrackedPhase> untracked_phase(const std::optional<Instant>& untracked_since, bool any_running,
                                                   std::span<const tavo_core::TimeEntry> today_entries,
                                                   Instant today_start, Instant now) {
  if (!untracked_since || any_running) return std::nullopt;
  std::optional<Instant> last_end;
  for (const auto& entry : today_entries) {
    if (!entry.end_time || *entry.end_time > now) continue;
    if (!last_end || *entry.end_time > *last_end) last_end = entry.end_time;
  }
  const Instant last = last_end.value_or(today_start);
  ipc::UntrackedPhase phase;
  phase.working_since = *untracked_since;
  phase.backdated_start = std::min(std::max(*untracked_since, last), now);
  phase.minutes = whole_minutes(*untracked_since, now);
  return phase;
}

ipc::RecoveryPrompt recovery_prompt(std::string id, std::vector<ipc::RecoveryOrphan> orphans, Instant now) {
  ipc::RecoveryPrompt prompt;
  prompt.id = std::move(id);
  prompt.earliest_start = now;
  if (!orphans.empty()) {
    prompt.earliest_start = orphans.front().start_time;
    for (const auto& orphan : orphans) prompt.earliest_start = std::min(prompt.earliest_start, orphan.start_time);
  }
  prompt.orphans = std::move(orphans);
  return prompt;
}

ipc::IdleRecoveryPrompt idle_recovery_prompt(std::string id, Instant idle_start,
                                             std::vector<ipc::IdleRecoveryItem> items, Instant now) {
  ipc::IdleRecoveryPrompt prompt;
  prompt.id = std::move(id);
  prompt.idle_start = idle_start;
  prompt.away_minutes = std::max<std::int64_t>(1, whole_minutes(idle_start, now));
  prompt.items = std::move(items);
  return prompt;
}

ipc::ShellState builder_shell_state(const std::string& toggle_shortcut, const std::filesystem::path& data_dir,
                                    const std::filesystem::path& log_dir, const LocaleFacts& locale,
                                    const UpdateFacts& updates) {
  ipc::ShellState shell;
  // This program runs on Linux; whether the session is X11 or Wayland the surfaces find out.
  shell.os = ipc::HostOs::linux_;
  shell.session = ipc::DesktopSession::unknown;
  shell.panel_mode = ipc::PanelMode::popover;
  shell.hotkey.accelerator = toggle_shortcut;
  shell.hotkey.default_accelerator = "Ctrl+Alt+T";
  shell.hotkey.status = ipc::HotkeyStatus::disabled;
  shell.nudge_surface = ipc::NudgeSurface::window;
  shell.toggle_command = "tavo --toggle";
  shell.data_dir = display_path(data_dir);
  shell.log_dir = display_path(log_dir);
  shell.locale = locale.tag;
  shell.first_weekday = locale.first_weekday;
  shell.hour_cycle = locale.hour_cycle;
  shell.update_channel = updates.channel;
  shell.can_check_for_updates = updates.can_check;
  shell.update_available = updates.available;
  return shell;
}

bool backup_folder_reachable(const std::optional<std::string>& folder) {
  if (!folder || folder->empty()) return false;
  std::error_code ec;
  const auto status = std::filesystem::status(*folder, ec);
  if (ec || !std::filesystem::is_directory(status)) return false;
  return (status.permissions() & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
}

ipc::DayTimeline empty_day_timeline() {
  ipc::DayTimeline timeline;
  timeline.lane_count = 0;
  return timeline;
}

ipc::AppSnapshot placeholder_snapshot() {
  ipc::AppSnapshot snapshot;
  snapshot.panel.period = ipc::Period::this_month;
  snapshot.timeline = empty_day_timeline();
  snapshot.shell.os = ipc::HostOs::other;
  snapshot.shell.session = ipc::DesktopSession::unknown;
  snapshot.shell.first_weekday = 0;
  snapshot.shell.hour_cycle = ipc::HourCycle::h23;
  snapshot.shell.nudge_surface = ipc::NudgeSurface::window;
  snapshot.shell.mini_timer = ipc::MiniTimerShellState{};
  snapshot.shell.update_channel = ipc::UpdateChannel::none;
  return snapshot;
}

std::string display_path(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= bytes.size() && !(len == 2 && c < 0xC2) && !(len == 4 && c > 0xF4);
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    if (ok && len == 3) {
      const auto c1 = static_cast<unsigned char>(bytes[i + 1]);
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
    }
    if (ok && len == 4) {
      const auto c1 = static_cast<unsigned char>(bytes[i + 1]);
      ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (!ok) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(bytes, i, len);
    i += len;
  }
  return out;
}

}  // namespace tavo_app::snapshot
