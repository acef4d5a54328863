#pragma once
// The diagnostic forms that log lines print for the application's enumerations: the declared
// variant name ("Window"), not the JSON text ("window"). Records print as
// `Name { field: value, ... }`, one unnamed value as `Name(value)`, lists as `[a, b]`.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo_app/ipc/enums.hpp"

namespace tavo_app {

template <class E>
struct DiagnosticNames;

template <class E>
concept DiagnosticEnum = requires { DiagnosticNames<E>::names; };

template <DiagnosticEnum E>
std::string_view diagnostic(E value) {
  return DiagnosticNames<E>::names[static_cast<std::size_t>(value)];
}

// `Name { a: 1, b: Tray }`; the values are already in their diagnostic form.
std::string diagnostic_record(std::string_view name, const std::vector<std::pair<std::string_view, std::string>>& fields);
// `Name(value)`.
std::string diagnostic_tuple(std::string_view name, std::string_view value);
// `[a, b]`.
std::string diagnostic_list(const std::vector<std::string>& items);
// A text in double quotes with backslash escapes.
std::string diagnostic_text(std::string_view text);

#define TAVO_DIAGNOSTIC_NAMES(Type, ...)                                 \
  template <>                                                            \
  struct DiagnosticNames<Type> {                                         \
    static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__}); \
  }

TAVO_DIAGNOSTIC_NAMES(ipc::PanelMode, "Popover", "Window");
TAVO_DIAGNOSTIC_NAMES(ipc::DesktopSession, "Windows", "X11", "Wayland", "Macos", "Unknown");
TAVO_DIAGNOSTIC_NAMES(ipc::RecoveryChoice, "Resume", "StopAtHeartbeat", "Discard");
TAVO_DIAGNOSTIC_NAMES(ipc::BackupSource, "Tavo", "Macos");
TAVO_DIAGNOSTIC_NAMES(ipc::StartMode, "Replace", "Parallel");
TAVO_DIAGNOSTIC_NAMES(ipc::StartSource, "Panel", "Suggestion", "Chip", "Continue", "Tray", "Nudge", "Onboarding",
                      "Recovery", "Mcp", "DeepLink", "Cli");
TAVO_DIAGNOSTIC_NAMES(ipc::IdleRecoveryChoice, "AsBreak", "Keep", "DiscardStop");
TAVO_DIAGNOSTIC_NAMES(ipc::NudgeKind, "ForgotToStart", "DayStart", "EndOfDayReview", "AiSession");
TAVO_DIAGNOSTIC_NAMES(ipc::NudgeAction, "Track", "Later", "MuteToday", "Review", "BookActive", "BookWallclock",
                      "Discard", "Close", "Timeout");
TAVO_DIAGNOSTIC_NAMES(ipc::ProposalKind, "Activity", "Gap", "Meeting", "AiSession");
TAVO_DIAGNOSTIC_NAMES(ipc::DeleteOutcome, "Archived", "Deleted");
TAVO_DIAGNOSTIC_NAMES(ipc::PanelOpenReason, "Tray", "TrayDouble", "Hotkey", "Menu", "Relaunch", "DeepLink",
                      "Onboarding", "Nudge", "Notification", "Cli", "MiniTimer");
TAVO_DIAGNOSTIC_NAMES(ipc::PanelHideReason, "Toggle", "Esc", "Blur", "TimerStarted", "OpenSettings", "OpenReports",
                      "OpenMain", "Quit", "Close", "TrayMenu", "Other");
TAVO_DIAGNOSTIC_NAMES(ipc::PanelHoldReason, "Ime", "Drag");
TAVO_DIAGNOSTIC_NAMES(ipc::HotkeyStatus, "Active", "ActivePortal", "Rejected", "Unavailable", "Disabled");

#undef TAVO_DIAGNOSTIC_NAMES

}  // namespace tavo_app
