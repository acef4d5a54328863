#pragma once
// Decoding of command arguments. The call's arguments are one JSON object that the shell has
// already parsed (keys in ascending byte order; a repeated key kept its last value), or raw
// bytes. Each argument is looked up by its exact key and decoded; a refusal is the one text
// that rejects the call, "invalid args `{key}` for command `{command}`: {reason}", and the
// command's body does not run.
//
// `deserialize<T>` is defined for: std::string, bool, double, std::int32_t, std::uint32_t,
// std::uint64_t, lists of texts and lists of such lists, tavo_core::Instant,
// tavo_core::Date; the enumerations PanelHideReason, PanelHoldReason, MiniPointerPhase,
// NudgeAction, RecoveryChoice, IdleRecoveryChoice, state::OnboardingPhase, ReportGranularity,
// Period, AgentTool, McpClient, MainPage, SettingsTab; the records ClientInput, ProjectInput,
// ReportQuery, StartTimerRequest, ManualEntryInput, EntryUpdate, SavedFilterInput,
// RunningEntryUpdate, ProposalChoice, std::vector<ProposalChoice>, WebhookInput,
// OnboardingSetupInput and settings::SettingsPatch.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_app/persisted/runtime_sections.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::ipc {

// The value, or the reader's reason ("missing field `name`", "invalid type: ...").
template <class T>
tavo_core::Result<T, std::string> deserialize(const nlohmann::json& value);

template <>
tavo_core::Result<std::string, std::string> deserialize<std::string>(const nlohmann::json& value);
template <>
tavo_core::Result<bool, std::string> deserialize<bool>(const nlohmann::json& value);
template <>
tavo_core::Result<double, std::string> deserialize<double>(const nlohmann::json& value);
template <>
tavo_core::Result<std::int32_t, std::string> deserialize<std::int32_t>(const nlohmann::json& value);
template <>
tavo_core::Result<tavo_core::Instant, std::string> deserialize<tavo_core::Instant>(const nlohmann::json& value);
template <>
tavo_core::Result<tavo_core::Date, std::string> deserialize<tavo_core::Date>(const nlohmann::json& value);
template <>
tavo_core::Result<PanelHideReason, std::string> deserialize<PanelHideReason>(const nlohmann::json& value);
template <>
tavo_core::Result<PanelHoldReason, std::string> deserialize<PanelHoldReason>(const nlohmann::json& value);
template <>
tavo_core::Result<MiniPointerPhase, std::string> deserialize<MiniPointerPhase>(const nlohmann::json& value);
template <>
tavo_core::Result<NudgeAction, std::string> deserialize<NudgeAction>(const nlohmann::json& value);
template <>
tavo_core::Result<RecoveryChoice, std::string> deserialize<RecoveryChoice>(const nlohmann::json& value);
template <>
tavo_core::Result<IdleRecoveryChoice, std::string> deserialize<IdleRecoveryChoice>(const nlohmann::json& value);
template <>
tavo_core::Result<state::OnboardingPhase, std::string> deserialize<state::OnboardingPhase>(const nlohmann::json& value);
template <>
tavo_core::Result<tavo_core::calc::report_periods::ReportGranularity, std::string> deserialize<tavo_core::calc::report_periods::ReportGranularity>(const nlohmann::json& value);
template <>
tavo_core::Result<tavo_core::calc::report_periods::Period, std::string> deserialize<tavo_core::calc::report_periods::Period>(const nlohmann::json& value);
template <>
tavo_core::Result<AgentTool, std::string> deserialize<AgentTool>(const nlohmann::json& value);
template <>
tavo_core::Result<McpClient, std::string> deserialize<McpClient>(const nlohmann::json& value);
template <>
tavo_core::Result<MainPage, std::string> deserialize<MainPage>(const nlohmann::json& value);
template <>
tavo_core::Result<SettingsTab, std::string> deserialize<SettingsTab>(const nlohmann::json& value);
template <>
tavo_core::Result<ClientInput, std::string> deserialize<ClientInput>(const nlohmann::json& value);
template <>
tavo_core::Result<ProjectInput, std::string> deserialize<ProjectInput>(const nlohmann::json& value);
template <>
tavo_core::Result<ReportQuery, std::string> deserialize<ReportQuery>(const nlohmann::json& value);
template <>
tavo_core::Result<StartTimerRequest, std::string> deserialize<StartTimerRequest>(const nlohmann::json& value);
template <>
tavo_core::Result<ManualEntryInput, std::string> deserialize<ManualEntryInput>(const nlohmann::json& value);
template <>
tavo_core::Result<EntryUpdate, std::string> deserialize<EntryUpdate>(const nlohmann::json& value);
template <>
tavo_core::Result<SavedFilterInput, std::string> deserialize<SavedFilterInput>(const nlohmann::json& value);
template <>
tavo_core::Result<RunningEntryUpdate, std::string> deserialize<RunningEntryUpdate>(const nlohmann::json& value);
template <>
tavo_core::Result<ProposalChoice, std::string> deserialize<ProposalChoice>(const nlohmann::json& value);
template <>
tavo_core::Result<std::vector<ProposalChoice>, std::string> deserialize<std::vector<ProposalChoice>>(const nlohmann::json& value);
template <>
tavo_core::Result<WebhookInput, std::string> deserialize<WebhookInput>(const nlohmann::json& value);
template <>
tavo_core::Result<OnboardingSetupInput, std::string> deserialize<OnboardingSetupInput>(const nlohmann::json& value);
template <>
tavo_core::Result<settings::SettingsPatch, std::string> deserialize<settings::SettingsPatch>(const nlohmann::json& value);

// "invalid args `{key}` for command `{command}`: {reason}".
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);

// A required argument. `args` is the call's argument object, or nullptr when the call carried
// raw bytes. A missing key fails with the reason "command {command} missing required key {key}".
template <class T>
tavo_core::Result<T, std::string> required_arg(const nlohmann::json* args, std::string_view command, std::string_view key);

// An optional argument: a missing key and null both give none.
template <class T>
tavo_core::Result<std::optional<T>, std::string> optional_arg(const nlohmann::json* args, std::string_view command,
                                                              std::string_view key);

}  // namespace tavo_app::ipc
