#include "tavo_app/ipc/snapshot_json.hpp"

#include "ipc/json_text.hpp"
#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc {

using namespace tables;

// Written straight from the records; the same bytes as the compact text of snapshot_json. The
// unassigned list's kept text goes in as it is.
std::string snapshot_text(const AppSnapshot& snapshot) {
  std::string out;
  out.reserve(64 * 1024 + (snapshot.unassigned_text ? snapshot.unassigned_text->size() : 0));
  if (snapshot.unassigned_text) {
    json_fields::emit_with(app_snapshot_table(), snapshot, out, "unassigned", *snapshot.unassigned_text);
  } else {
    json_fields::emit_with(app_snapshot_table(), snapshot, out);
  }
  return out;
}

nlohmann::ordered_json snapshot_json(const AppSnapshot& snapshot) {
  return json_fields::write_with(app_snapshot_table(), snapshot);
}

tavo_core::Result<AppSnapshot, std::string> read_snapshot(std::string_view text) { return json_text::decode(text, app_snapshot_table()); }

std::string hotkey_state_text(const HotkeyState& state) { return json_fields::compact(json_fields::write_with(hotkey_state_table(), state)); }

std::string backup_status_text(const BackupStatus& status) { return json_fields::compact(json_fields::write_with(backup_status_table(), status)); }

std::string nudge_request_text(const NudgeRequest& request) { return json_fields::compact(json_fields::write_with(nudge_request_table(), request)); }

std::string unassigned_entries_text(const std::vector<UnassignedEntry>& entries) {
  std::string out;
  json_fields::emit_value(json_fields::list(json_fields::record(unassigned_entry_table)), out, entries);
  return out;
}

std::string day_timeline_text(const DayTimeline& timeline) { return json_fields::compact(json_fields::Json(timeline)); }

std::string mini_timer_view_text(const MiniTimerView& view) { return json_fields::compact(json_fields::write_with(mini_timer_view_table(), view)); }

std::string foreground_app_text(const ForegroundApp& app) { return json_fields::compact(json_fields::write_with(foreground_app_table(), app)); }

}  // namespace tavo_app::ipc
