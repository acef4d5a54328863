#pragma once
// What the application remembers between runs besides the settings and the database, kept
// in state.json in the data folder: read leniently, written atomically in a fixed layout.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/persisted/mini_timer_runtime.hpp"
#include "tavo_app/persisted/nudge_runtime.hpp"
#include "tavo_app/persisted/runtime_sections.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/lenient_tree.hpp"
#include "tavo_core/result.hpp"
#include "tavo_core/settings_file_error.hpp"

namespace tavo_app::state {

inline constexpr std::string_view kLogTarget = "tavo_app::state";

struct PersistedRuntime {
  bool has_completed_onboarding = false;            // "hasCompletedOnboarding"
  std::optional<OnboardingPhase> onboarding_phase;  // "onboardingPhase"
  std::vector<std::string> recent_project_ids;      // "recentProjectIds", most recent first
  // "appProjectAssociations": application key -> project id -> count.
  std::map<std::string, std::map<std::string, std::int64_t>> app_project_associations;
  NudgeRuntime nudge;
  std::optional<Instant> last_backup_at;                       // "lastBackupAt"
  std::optional<Instant> last_update_check_at;                 // "lastUpdateCheckAt"
  std::optional<DeferredIdleRecovery> deferred_idle_recovery;  // "deferredIdleRecovery", written only when present
  AgentTrackingFlags agent_tracking_enabled;                   // "agentTrackingEnabled"
  bool did_backfill_frozen_earnings = false;                   // "didBackfillFrozenEarnings"
  bool auto_backup_default_applied = false;                    // "autoBackupDefaultApplied"
  std::optional<std::string> store_recovery_backup_path;       // "storeRecoveryBackupPath"
  bool window_close_hint_shown = false;                        // "windowCloseHintShown"
  MiniTimerRuntime mini_timer;                                 // "miniTimer"
  bool internal_hint_dismissed = false;                        // "internalHintDismissed"

  // Reads the file leniently; the defaults when there is none or it cannot be read. A
  // file that cannot be read or is not UTF-8 is moved aside with a warning, so that the next
  // save does not replace it.
  static PersistedRuntime load(const std::filesystem::path& path);
  // Strict decoding of an object or of the positional array of the fifteen values.
  static tavo_core::Result<PersistedRuntime, DecodeError> decode_strict(const Tree& tree);

  // Moves the id to the front (removing every equal entry) and keeps the first five.
  void push_recent_project(const std::string& project_id);

  friend bool operator==(const PersistedRuntime&, const PersistedRuntime&) = default;
};

void to_json(nlohmann::ordered_json& out, const PersistedRuntime& value);

// Writes the whole file atomically through "state.json.tmp" beside it (flushed, renamed over the
// file, removed on failure; permission bits kept, a symbolic link followed), creating the
// folder when missing. The caller keeps two saves of one file from running at once.
tavo_core::Result<void, tavo_core::SettingsFileError> save_state(const PersistedRuntime& state,
                                                                const std::filesystem::path& path);

}  // namespace tavo_app::state
