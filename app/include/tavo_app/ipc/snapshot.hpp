#pragma once
// The AppSnapshot, everything the windows render, and the records inside it. Records that the
// calculations already own are used from there: LiveTotal, RunningPart and RoundingRule
// (earnings), DateRange (report periods), DayTimeline with its blocks and segments (day
// timeline), StatusItem and IconState (status title). The JSON forms are in snapshot_json.hpp.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_app/persisted/runtime_sections.hpp"
#include "tavo_core/calc/day_timeline.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/calc/report_periods.hpp"
#include "tavo_core/calc/status_title.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/shared_list.hpp"
#include "tavo_storage/timers.hpp"

namespace tavo_app::ipc {

using tavo_core::Instant;
using tavo_core::calc::day_timeline::DayTimeline;
using tavo_core::calc::earnings::LiveTotal;
using tavo_core::calc::earnings::RoundingRule;
using tavo_core::calc::earnings::RunningPart;
using tavo_core::calc::report_periods::DateRange;
using tavo_core::calc::report_periods::Period;
using tavo_core::calc::status_title::IconState;
using tavo_core::calc::status_title::StatusItem;

// One running time entry.
struct RunningTimer {
  std::string entry_id;
  Instant started_at;
  std::optional<std::string> description;
  std::optional<std::string> project_id;
  std::optional<std::string> project_name;
  std::optional<std::string> client_id;  // the entry's, else its project's client
  std::optional<std::string> client_name;
  std::optional<std::string> client_color;
  bool billable = false;
  bool is_agent_session = false;
  std::optional<Instant> last_heartbeat;
};

struct PanelProject {
  std::string id;
  std::string client_id;
  std::string name;
  LiveTotal totals;
  std::vector<std::string> running_entry_ids;
};

struct PanelClient {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  std::string currency_code;  // the default currency when the client has none
  LiveTotal totals;
  std::vector<PanelProject> projects;
  bool has_running_timer = false;
};

// An entry the UI marks for a short time after an action.
struct EntryHighlight {
  std::string entry_id;
  std::optional<std::string> client_id;
  std::optional<std::string> project_id;
  Instant until;
};

// The tray panel's content.
struct PanelData {
  Period period = Period::this_week;
  DateRange range;
  LiveTotal totals;
  std::vector<PanelClient> clients;
  std::optional<std::string> clients_error;
  std::vector<std::string> default_expanded_client_ids;
  bool visible = false;
  PanelMode mode = PanelMode::popover;
  bool show_onboarding = false;
  std::optional<EntryHighlight> highlight;
  std::optional<std::string> first_play_project_id;
};

// The application in the foreground when the panel opened (written only).
struct ForegroundApp {
  std::string platform_key;
  std::string display_name;
  Instant at;
};

struct HotkeyState {
  std::string accelerator;
  std::string default_accelerator;
  HotkeyStatus status = HotkeyStatus::disabled;
  std::optional<std::string> message;
  std::optional<std::string> trigger;
  bool configurable = false;
};

struct MiniTimerShellState {
  MiniTimerAvailability availability = MiniTimerAvailability::no_display;
  MiniTimerBackend backend = MiniTimerBackend::none;
  bool can_hide_from_capture = false;
  bool visible = false;
};

// Platform and shell facts.
struct ShellState {
  HostOs os = HostOs::linux_;
  DesktopSession session = DesktopSession::unknown;
  PanelMode panel_mode = PanelMode::popover;
  bool tray_available = false;
  bool show_tray_hint = false;
  HotkeyState hotkey;
  bool app_learning_available = false;
  NudgeSurface nudge_surface = NudgeSurface::window;
  bool autostart_active = false;
  std::string toggle_command;
  std::string data_dir;
  std::string log_dir;
  std::string locale;
  std::uint8_t first_weekday = 2;  // 1 Sunday ... 7 Saturday
  HourCycle hour_cycle = HourCycle::h23;
  std::optional<bool> composited;  // null when the platform does not tell
  MiniTimerShellState mini_timer;
  UpdateChannel update_channel = UpdateChannel::none;
  bool can_check_for_updates = false;
  std::optional<std::string> update_available;
};

struct SuiteStatus {
  bool pelu_installed = false;
  bool ranvo_installed = false;
  std::optional<Instant> ranvo_sync_failed_at;
  std::vector<AgentTool> agent_hooks_broken;
};

struct BackupFailure {
  Instant at;
  std::string message;
};

struct BackupStatus {
  std::optional<Instant> last_backup_at;
  bool encrypted = false;
  bool folder_reachable = false;
  bool busy = false;
  std::optional<BackupFailure> last_failure;
};

struct OnboardingState {
  bool completed = false;
  state::OnboardingPhase phase = state::OnboardingPhase::quick_track;
};

struct NudgeSuggestion {
  std::string client_id;
  std::string project_id;
  std::string project_name;
};

struct ReviewSummary {
  std::int64_t untracked_minutes = 0;
  std::int32_t block_count = 0;
};

// An AI agent session offered for booking.
struct AISessionSummary {
  std::string entry_id;
  std::string client_id;
  std::string project_id;
  std::string project_name;
  Instant start;
  Instant end;
  std::int64_t wallclock_minutes = 0;
  std::int64_t active_minutes = 0;
  bool choice_available = false;
};

struct NudgeRequest {
  std::string id;
  NudgeKind kind = NudgeKind::forgot_to_start;
  Instant untracked_start;
  Instant shown_at;
  std::optional<NudgeSuggestion> suggestion;
  std::optional<std::string> dominant_app_name;
  std::optional<ReviewSummary> review;
  std::optional<AISessionSummary> ai_session;
  std::int32_t dismiss_after_seconds = 0;
  NudgeSurface surface = NudgeSurface::window;
};

using tavo_storage::RecoveryOrphan;

// Timers found running from an earlier run.
struct RecoveryPrompt {
  std::string id;
  Instant earliest_start;
  std::vector<RecoveryOrphan> orphans;
};

using tavo_storage::IdleRecoveryItem;

struct IdleRecoveryPrompt {
  std::string id;
  Instant idle_start;
  std::int64_t away_minutes = 0;
  std::vector<IdleRecoveryItem> items;
};

struct SuggestionReason {
  SuggestionReasonKind kind = SuggestionReasonKind::recent;
  std::optional<std::string> app_name;
  std::optional<std::string> app_key;
  std::optional<std::string> icon_data_url;
  std::optional<std::int64_t> untracked_minutes;
};

struct MenuSuggestion {
  std::string project_id;
  std::string project_name;
  std::string client_id;
  std::string client_name;
  std::optional<std::string> client_color;
  SuggestionReason reason;
};

// A quick-start chip: a suggestion without its reason.
struct SuggestionChip {
  std::string project_id;
  std::string project_name;
  std::string client_id;
  std::string client_name;
  std::optional<std::string> client_color;
};

// Work that no timer covers yet.
struct UntrackedPhase {
  Instant working_since;
  Instant backdated_start;
  std::int64_t minutes = 0;
};

// A time entry without a project.
struct UnassignedEntry {
  std::string id;
  std::optional<std::string> description;
  std::optional<Instant> start_time;
  std::optional<Instant> end_time;
  std::int64_t duration_minutes = 0;
  EntryOrigin origin = EntryOrigin::timer;
  std::optional<std::string> pelu_meeting_uuid;
  std::optional<std::string> client_id;
  friend bool operator==(const UnassignedEntry&, const UnassignedEntry&) = default;
};

struct AppSnapshot {
  std::uint64_t revision = 0;
  std::uint64_t data_revision = 0;
  Instant now;
  std::string app_version;
  std::string app_build;
  settings::AppSettings settings;
  std::string currency_code;
  std::vector<RunningTimer> timers;
  LiveTotal today;
  PanelData panel;
  DayTimeline timeline;
  std::optional<MenuSuggestion> suggestion;
  std::vector<SuggestionChip> chips;
  std::optional<UntrackedPhase> untracked;
  // Shared with the build's cache: a snapshot after a write that left the list alone copies none of it.
  tavo_core::SharedList<UnassignedEntry> unassigned;
  // The compact text of `unassigned` as the build kept it, spliced into the snapshot's text
  // instead of writing the list again; none when the list is to be written. Not a JSON field.
  std::shared_ptr<const std::string> unassigned_text;
  OnboardingState onboarding;
  std::optional<NudgeRequest> nudge;
  std::optional<RecoveryPrompt> recovery;
  std::optional<IdleRecoveryPrompt> idle_recovery;
  std::optional<std::string> last_error;
  StatusItem status;
  ShellState shell;
  BackupStatus backup;
  std::vector<std::string> recent_project_ids;
  bool internal_hint_dismissed = false;
  SuiteStatus suite;
};

// The mini timer window's ready-made view (written only).
struct MiniTimerRow {
  std::string entry_id;
  std::string task;
  std::string time;
  std::string color;
  std::string stop_label;
};

struct MiniTimerProject {
  std::string project_id;
  std::string name;
  std::optional<std::string> color;
};

struct MiniTimerLabels {
  std::string running;
  std::string start;
  std::string parallel_hint;
  std::string open;
  std::string toggle;
};

struct MiniTimerView {
  IconState icon_state = IconState::idle;
  std::optional<std::string> task;
  std::optional<std::string> time;
  std::vector<std::string> dot_colors;
  std::uint32_t overflow = 0;
  std::string a11y_label;
  std::string a11y_hint;
  std::optional<std::string> entry_id;
  std::optional<std::string> color;
  std::optional<std::string> next_project_id;
  std::optional<std::string> next_project_name;
  std::optional<std::string> next_prefix;
  std::optional<std::string> action_label;
  std::vector<MiniTimerRow> rows;
  std::vector<MiniTimerProject> projects;
  MiniTimerLabels labels;
  bool opens_down = false;
};

}  // namespace tavo_app::ipc
