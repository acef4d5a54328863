#pragma once
// JSON forms of the snapshot and its records: compact text, every key in record order, null
// for an absent value, [] for an empty list. The snapshot text is the payload of
// "tavo://snapshot" and the result of get_snapshot; the surfaces read it back.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::ipc {

std::string snapshot_text(const AppSnapshot& snapshot);
// The same as a JSON value (what the shell emits); its text is snapshot_text's.
nlohmann::ordered_json snapshot_json(const AppSnapshot& snapshot);

// Reads a snapshot text back: keys matched exactly, unknown keys skipped, an optional value's
// key may be missing; a missing required key, a key given twice, a wrong value or text that is
// not JSON refuses the whole text with the reader's message and " at line {} column {}".
tavo_core::Result<AppSnapshot, std::string> read_snapshot(std::string_view text);

// Records that also travel on their own.
std::string hotkey_state_text(const HotkeyState& state);            // set_toggle_shortcut
std::string backup_status_text(const BackupStatus& status);         // backup_status
std::string nudge_request_text(const NudgeRequest& request);        // "nudge://show"
std::string unassigned_entries_text(const std::vector<UnassignedEntry>& entries);  // list_ignored_entries
std::string day_timeline_text(const DayTimeline& timeline);         // get_day_timeline
std::string mini_timer_view_text(const MiniTimerView& view);        // "mini://state", mini_timer_ready
std::string foreground_app_text(const ForegroundApp& app);

}  // namespace tavo_app::ipc
