#pragma once
// The closed sets of names that travel between the native side and the web front end as one
// JSON string each, in declaration order (the value's position). Sets that other modules
// already own are used from there: Appearance, PanelModeSetting, TrayLabelMode (settings),
// OnboardingPhase (state), RoundingMode, BudgetType, BudgetPeriod, DeliveryStatus (records),
// Period, ReportGranularity, BudgetState, IconState (calculations), WebhookEvent (core),
// StartMode, StartSource (timer orchestration), NudgeAction (nudges), RecoveryChoice and
// IdleRecoveryChoice (the store's timer batches).

#include <array>
#include <cstdint>
#include <string_view>

#include "tavo_app/json/enum_texts.hpp"
#include "tavo_core/calc/report.hpp"
#include "tavo_core/calc/report_periods.hpp"
#include "tavo_core/calc/status_title.hpp"
#include "tavo_app/ipc/nudge_action.hpp"
#include "tavo_app/ipc/timer_enums.hpp"
#include "tavo_core/webhook_event.hpp"
#include "zarvo_graph/suite_search/hit_records.hpp"
#include "tavo_storage/timers.hpp"
#include "tavo_core/records.hpp"

namespace tavo_app::ipc {

// Sets owned by the modules that act on them.
using orchestrator::nudge::NudgeAction;
using orchestrator::timers::StartMode;
using orchestrator::timers::StartSource;
using tavo_storage::IdleRecoveryChoice;
using tavo_storage::RecoveryChoice;

// How the panel is presented in effect.
enum class PanelMode : std::uint8_t { popover, window };
// The AI coding tools whose sessions are tracked.
enum class AgentTool : std::uint8_t { claude, codex, antigravity };
// Registration state of the toggle shortcut.
enum class HotkeyStatus : std::uint8_t { active, active_portal, rejected, unavailable, disabled };
// The operating system family.
enum class HostOs : std::uint8_t { windows, linux_, macos, other };
// The kind of desktop session.
enum class DesktopSession : std::uint8_t { windows, x11, wayland, macos, unknown };
// How updates arrive.
enum class UpdateChannel : std::uint8_t { in_app, not_configured, none };
// The clock style of the locale.
enum class HourCycle : std::uint8_t { h12, h23 };
// Where nudges appear.
enum class NudgeSurface : std::uint8_t { window, notification, panel_card };
// What a nudge is about.
enum class NudgeKind : std::uint8_t { forgot_to_start, day_start, end_of_day_review, ai_session };
// Whether the mini timer can be shown.
enum class MiniTimerAvailability : std::uint8_t { available, needs_layer_shell, unsupported_desktop, no_display };
// How the mini timer window is kept on screen.
enum class MiniTimerBackend : std::uint8_t { none, floating, layer_shell };
// Why a project is suggested.
enum class SuggestionReasonKind : std::uint8_t { app, recent };
// How a time entry came about (pelu: the suite's meetings application).
enum class EntryOrigin : std::uint8_t { timer, manual, pelu, backfill, import_ };
// What the time of a day-review proposal is.
enum class ProposalKind : std::uint8_t { activity, gap, meeting, ai_session };
// What a proposed assignment rests on.
enum class ProposalSource : std::uint8_t { pelu_project, pelu_client, attendee_client, earlier_title, earlier_attendees, learned_app, dominant_app, neutral, ai_session };
// The look of a toast.
enum class ToastKind : std::uint8_t { success, error };
// The kind of an alert card.
enum class AlertKind : std::uint8_t { recovery, idle_recovery, error, info };
// How a webhook test ended.
enum class WebhookTestKind : std::uint8_t { success, http_error, invalid_url, error };
// Which application wrote a backup file.
enum class BackupSource : std::uint8_t { tavo, macos };
// The AI clients into whose configuration the MCP server can be registered.
enum class McpClient : std::uint8_t { claude_desktop, claude_code, cursor, codex, vscode, windsurf };
// Why the panel was hidden.
enum class PanelHideReason : std::uint8_t { toggle, esc, blur, timer_started, open_settings, open_reports, open_main, quit, close, tray_menu, other };
// The overlay the panel page is asked to open.
enum class PanelOverlay : std::uint8_t { manual_entry, assign_meetings, edit_entry, nudge_card, onboarding_setup, add_client };
// Phase of a pointer gesture on the mini timer.
enum class MiniPointerPhase : std::uint8_t { down, up, drag_start, drag_move, drag_end };
// A page of the main window (the front end's routes).
enum class MainPage : std::uint8_t { heute, eintraege, berichte, kunden, einstellungen };
// A pane of the settings page.
enum class SettingsTab : std::uint8_t { general, tray, shortcuts, tracking, agents, suite, companion, mcp, webhooks, backup, reset, help, about };
// Why the tray panel was opened.
enum class PanelOpenReason : std::uint8_t { tray, tray_double, hotkey, menu, relaunch, deep_link, onboarding, nudge, notification, cli, mini_timer };
// Why the panel must stay open for now.
enum class PanelHoldReason : std::uint8_t { ime, drag };
// Whether a deleted client or project was archived or removed.
enum class DeleteOutcome : std::uint8_t { archived, deleted };
// State of a phone pairing.
enum class PairingState : std::uint8_t { waiting, expired, active };
// The applications of the suite (meetings, this one, invoicing, the core writer, contacts).
enum class SuiteApp : std::uint8_t { pelu, tavo, ranvo, core, vux };
// A contact's presence, as the suite search's hits carry it.
using Presence = zarvo_graph::ContactPresence;
// Whether natural-language intents can run.
enum class IntentReadiness : std::uint8_t { ready, cloud, needs_model, needs_consent };
// How a suite action request ended.
enum class ActionOutcome : std::uint8_t { done, failed, queued, timer_running, not_installed, unknown_action, not_offered, invalid_params };

}  // namespace tavo_app::ipc

namespace tavo_app {

template <>
struct EnumTexts<ipc::PanelMode> {
  static constexpr std::string_view name = "PanelMode";
  static constexpr std::array<std::string_view, 2> texts = {"popover", "window"};
};
template <>
struct EnumTexts<ipc::AgentTool> {
  static constexpr std::string_view name = "AgentTool";
  static constexpr std::array<std::string_view, 3> texts = {"claude", "codex", "antigravity"};
};
template <>
struct EnumTexts<ipc::StartSource> {
  static constexpr std::string_view name = "StartSource";
  static constexpr std::array<std::string_view, 11> texts = {"panel", "suggestion", "chip", "continue", "tray", "nudge", "onboarding", "recovery", "mcp", "deepLink", "cli"};
};
template <>
struct EnumTexts<ipc::StartMode> {
  static constexpr std::string_view name = "StartMode";
  static constexpr std::array<std::string_view, 2> texts = {"replace", "parallel"};
};
template <>
struct EnumTexts<ipc::HotkeyStatus> {
  static constexpr std::string_view name = "HotkeyStatus";
  static constexpr std::array<std::string_view, 5> texts = {"active", "activePortal", "rejected", "unavailable", "disabled"};
};
template <>
struct EnumTexts<ipc::HostOs> {
  static constexpr std::string_view name = "HostOs";
  static constexpr std::array<std::string_view, 4> texts = {"windows", "linux", "macos", "other"};
};
template <>
struct EnumTexts<ipc::DesktopSession> {
  static constexpr std::string_view name = "DesktopSession";
  static constexpr std::array<std::string_view, 5> texts = {"windows", "x11", "wayland", "macos", "unknown"};
};
template <>
struct EnumTexts<ipc::UpdateChannel> {
  static constexpr std::string_view name = "UpdateChannel";
  static constexpr std::array<std::string_view, 3> texts = {"inApp", "notConfigured", "none"};
};
template <>
struct EnumTexts<ipc::HourCycle> {
  static constexpr std::string_view name = "HourCycle";
  static constexpr std::array<std::string_view, 2> texts = {"h12", "h23"};
};
template <>
struct EnumTexts<ipc::NudgeSurface> {
  static constexpr std::string_view name = "NudgeSurface";
  static constexpr std::array<std::string_view, 3> texts = {"window", "notification", "panelCard"};
};
template <>
struct EnumTexts<ipc::NudgeKind> {
  static constexpr std::string_view name = "NudgeKind";
  static constexpr std::array<std::string_view, 4> texts = {"forgotToStart", "dayStart", "endOfDayReview", "aiSession"};
};
template <>
struct EnumTexts<ipc::MiniTimerAvailability> {
  static constexpr std::string_view name = "MiniTimerAvailability";
  static constexpr std::array<std::string_view, 4> texts = {"available", "needsLayerShell", "unsupportedDesktop", "noDisplay"};
};
template <>
struct EnumTexts<ipc::MiniTimerBackend> {
  static constexpr std::string_view name = "MiniTimerBackend";
  static constexpr std::array<std::string_view, 3> texts = {"none", "floating", "layerShell"};
};
template <>
struct EnumTexts<ipc::SuggestionReasonKind> {
  static constexpr std::string_view name = "SuggestionReasonKind";
  static constexpr std::array<std::string_view, 2> texts = {"app", "recent"};
};
template <>
struct EnumTexts<ipc::EntryOrigin> {
  static constexpr std::string_view name = "EntryOrigin";
  static constexpr std::array<std::string_view, 5> texts = {"timer", "manual", "pelu", "backfill", "import"};
};
template <>
struct EnumTexts<ipc::ProposalKind> {
  static constexpr std::string_view name = "ProposalKind";
  static constexpr std::array<std::string_view, 4> texts = {"activity", "gap", "meeting", "aiSession"};
};
template <>
struct EnumTexts<ipc::ProposalSource> {
  static constexpr std::string_view name = "ProposalSource";
  static constexpr std::array<std::string_view, 9> texts = {"peluProject", "peluClient", "attendeeClient", "earlierTitle", "earlierAttendees", "learnedApp", "dominantApp", "neutral", "aiSession"};
};
template <>
struct EnumTexts<ipc::ToastKind> {
  static constexpr std::string_view name = "ToastKind";
  static constexpr std::array<std::string_view, 2> texts = {"success", "error"};
};
template <>
struct EnumTexts<ipc::AlertKind> {
  static constexpr std::string_view name = "AlertKind";
  static constexpr std::array<std::string_view, 4> texts = {"recovery", "idleRecovery", "error", "info"};
};
template <>
struct EnumTexts<ipc::WebhookTestKind> {
  static constexpr std::string_view name = "WebhookTestKind";
  static constexpr std::array<std::string_view, 4> texts = {"success", "httpError", "invalidUrl", "error"};
};
template <>
struct EnumTexts<ipc::BackupSource> {
  static constexpr std::string_view name = "BackupSource";
  static constexpr std::array<std::string_view, 2> texts = {"tavo", "macos"};
};
template <>
struct EnumTexts<ipc::McpClient> {
  static constexpr std::string_view name = "McpClient";
  static constexpr std::array<std::string_view, 6> texts = {"claudeDesktop", "claudeCode", "cursor", "codex", "vscode", "windsurf"};
};
template <>
struct EnumTexts<ipc::PanelHideReason> {
  static constexpr std::string_view name = "PanelHideReason";
  static constexpr std::array<std::string_view, 11> texts = {"toggle", "esc", "blur", "timerStarted", "openSettings", "openReports", "openMain", "quit", "close", "trayMenu", "other"};
};
template <>
struct EnumTexts<ipc::PanelOverlay> {
  static constexpr std::string_view name = "PanelOverlay";
  static constexpr std::array<std::string_view, 6> texts = {"manualEntry", "assignMeetings", "editEntry", "nudgeCard", "onboardingSetup", "addClient"};
};
template <>
struct EnumTexts<ipc::NudgeAction> {
  static constexpr std::string_view name = "NudgeAction";
  static constexpr std::array<std::string_view, 9> texts = {"track", "later", "muteToday", "review", "bookActive", "bookWallclock", "discard", "close", "timeout"};
};
template <>
struct EnumTexts<ipc::MiniPointerPhase> {
  static constexpr std::string_view name = "MiniPointerPhase";
  static constexpr std::array<std::string_view, 5> texts = {"down", "up", "dragStart", "dragMove", "dragEnd"};
};
template <>
struct EnumTexts<ipc::MainPage> {
  static constexpr std::string_view name = "MainPage";
  static constexpr std::array<std::string_view, 5> texts = {"heute", "eintraege", "berichte", "kunden", "einstellungen"};
};
template <>
struct EnumTexts<ipc::SettingsTab> {
  static constexpr std::string_view name = "SettingsTab";
  static constexpr std::array<std::string_view, 13> texts = {"general", "tray", "shortcuts", "tracking", "agents", "suite", "companion", "mcp", "webhooks", "backup", "reset", "help", "about"};
};
template <>
struct EnumTexts<ipc::PanelOpenReason> {
  static constexpr std::string_view name = "PanelOpenReason";
  static constexpr std::array<std::string_view, 11> texts = {"tray", "trayDouble", "hotkey", "menu", "relaunch", "deepLink", "onboarding", "nudge", "notification", "cli", "miniTimer"};
};
template <>
struct EnumTexts<ipc::PanelHoldReason> {
  static constexpr std::string_view name = "PanelHoldReason";
  static constexpr std::array<std::string_view, 2> texts = {"ime", "drag"};
};
template <>
struct EnumTexts<ipc::RecoveryChoice> {
  static constexpr std::string_view name = "RecoveryChoice";
  static constexpr std::array<std::string_view, 3> texts = {"resume", "stopAtHeartbeat", "discard"};
};
template <>
struct EnumTexts<ipc::IdleRecoveryChoice> {
  static constexpr std::string_view name = "IdleRecoveryChoice";
  static constexpr std::array<std::string_view, 3> texts = {"asBreak", "keep", "discardStop"};
};
template <>
struct EnumTexts<ipc::DeleteOutcome> {
  static constexpr std::string_view name = "DeleteOutcome";
  static constexpr std::array<std::string_view, 2> texts = {"archived", "deleted"};
};
template <>
struct EnumTexts<ipc::PairingState> {
  static constexpr std::string_view name = "PairingState";
  static constexpr std::array<std::string_view, 3> texts = {"waiting", "expired", "active"};
};
template <>
struct EnumTexts<ipc::SuiteApp> {
  static constexpr std::string_view name = "SuiteApp";
  static constexpr std::array<std::string_view, 5> texts = {"pelu", "tavo", "ranvo", "core", "vux"};
};
template <>
struct EnumTexts<ipc::Presence> {
  static constexpr std::string_view name = "Presence";
  static constexpr std::array<std::string_view, 4> texts = {"available", "dnd", "busy", "away"};
};
template <>
struct EnumTexts<ipc::IntentReadiness> {
  static constexpr std::string_view name = "IntentReadiness";
  static constexpr std::array<std::string_view, 4> texts = {"ready", "cloud", "needsModel", "needsConsent"};
};
template <>
struct EnumTexts<ipc::ActionOutcome> {
  static constexpr std::string_view name = "ActionOutcome";
  static constexpr std::array<std::string_view, 8> texts = {"done", "failed", "queued", "timerRunning", "notInstalled", "unknownAction", "notOffered", "invalidParams"};
};
template <>
struct EnumTexts<tavo_core::BudgetType> {
  static constexpr std::string_view name = "BudgetType";
  static constexpr std::array<std::string_view, 2> texts = tavo_core::budget_type_texts;
};
template <>
struct EnumTexts<tavo_core::BudgetPeriod> {
  static constexpr std::string_view name = "BudgetPeriod";
  static constexpr std::array<std::string_view, 2> texts = tavo_core::budget_period_texts;
};
template <>
struct EnumTexts<tavo_core::DeliveryStatus> {
  static constexpr std::string_view name = "DeliveryStatus";
  static constexpr std::array<std::string_view, 4> texts = tavo_core::delivery_status_texts;
};
template <>
struct EnumTexts<tavo_core::calc::report_periods::Period> {
  static constexpr std::string_view name = "Period";
  static constexpr std::array<std::string_view, 7> texts = {"thisWeek", "lastWeek", "thisMonth", "lastMonth", "thisYear", "custom", "allTime"};
};
template <>
struct EnumTexts<tavo_core::calc::report_periods::ReportGranularity> {
  static constexpr std::string_view name = "ReportGranularity";
  static constexpr std::array<std::string_view, 3> texts = {"day", "week", "month"};
};
template <>
struct EnumTexts<tavo_core::calc::report::BudgetState> {
  static constexpr std::string_view name = "BudgetState";
  static constexpr std::array<std::string_view, 3> texts = {"onTrack", "tight", "over"};
};
template <>
struct EnumTexts<tavo_core::calc::status_title::IconState> {
  static constexpr std::string_view name = "IconState";
  static constexpr std::array<std::string_view, 3> texts = {"idle", "running", "multi"};
};
template <>
struct EnumTexts<tavo_core::WebhookEvent::Value> {
  static constexpr std::string_view name = "WebhookEvent";
  static constexpr std::array<std::string_view, 9> texts = {"time_entry_created", "time_entry_updated", "time_entry_deleted", "time_entry_started", "time_entry_stopped", "project_created", "project_updated", "client_created", "client_updated"};
};

}  // namespace tavo_app

namespace tavo_app::ipc {

// The display name of an AI client ("Claude Desktop", "VS Code", ...).
std::string_view mcp_client_display_name(McpClient client);

}  // namespace tavo_app::ipc
