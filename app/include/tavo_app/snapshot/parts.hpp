#pragma once
// The smaller parts of a snapshot, each from values the builder has already copied: the view
// of an entry without a project, the untracked stretch, the two prompts completed at the
// build's instant, the builder's own shell facts, the backup folder check, the empty day
// timeline, and the placeholder snapshot the surfaces hold before the first real one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_core/records.hpp"

namespace tavo_app::snapshot {

using tavo_core::Instant;

// Where an entry came from, and for an entry made from a meeting ("pelu-" and more) the
// meeting's UUID; the one rule of every entry list.
struct EntryProvenance {
  ipc::EntryOrigin origin = ipc::EntryOrigin::timer;
  std::optional<std::string> pelu_meeting_uuid;
};
EntryProvenance entry_provenance(const tavo_core::TimeEntry& entry);

// The entry as the front end lists it, with its origin worked out.
ipc::UnassignedEntry entry_view(tavo_core::TimeEntry entry);
std::vector<ipc::UnassignedEntry> entry_views(std::vector<tavo_core::TimeEntry> entries);

// A UUID in one of its standard text forms: hyphenated, 32 hex digits, in braces or as a URN.
bool is_uuid_text(std::string_view text);

// None when the stretch is not under way or a timer runs. The last end is the latest end of
// today's entries that is not after now (today's start without one).
std::optional<ipc::UntrackedPhase> untracked_phase(const std::optional<Instant>& untracked_since, bool any_running,
                                                   std::span<const tavo_core::TimeEntry> today_entries,
                                                   Instant today_start, Instant now);

// `earliestStart` is the earliest orphan start, now when there is none.
ipc::RecoveryPrompt recovery_prompt(std::string id, std::vector<ipc::RecoveryOrphan> orphans, Instant now);

// `awayMinutes` is the whole minutes since the idle start, at least 1.
ipc::IdleRecoveryPrompt idle_recovery_prompt(std::string id, Instant idle_start,
                                             std::vector<ipc::IdleRecoveryItem> items, Instant now);

// Locale facts fixed at start-up.
struct LocaleFacts {
  std::string tag = "en-US";
  std::uint8_t first_weekday = 2;  // 1 Sunday ... 7 Saturday, as the locale gives it
  ipc::HourCycle hour_cycle = ipc::HourCycle::h23;
};

// The update facts of the updater.
struct UpdateFacts {
  ipc::UpdateChannel channel = ipc::UpdateChannel::none;
  bool can_check = false;
  std::optional<std::string> available;
};

// The shell facts before the surfaces refine them.
ipc::ShellState builder_shell_state(const std::string& toggle_shortcut, const std::filesystem::path& data_dir,
                                    const std::filesystem::path& log_dir, const LocaleFacts& locale,
                                    const UpdateFacts& updates);

// A folder is named, exists (links followed), is a directory and is writable by its mode.
bool backup_folder_reachable(const std::optional<std::string>& folder);

// Day offset 0, every instant at 1970-01-01T00:00:00Z, no lanes, nothing counted.
ipc::DayTimeline empty_day_timeline();

// The neutral snapshot: default settings, empty lists, zeros, 1970-01-01.
ipc::AppSnapshot placeholder_snapshot();

// A path as display text, U+FFFD for bytes that are not UTF-8.
std::string display_path(const std::filesystem::path& path);

}  // namespace tavo_app::snapshot
