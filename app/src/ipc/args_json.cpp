#include "tavo_app/ipc/args_json.hpp"

#include "ipc/args_tables.hpp"

namespace tavo_app::ipc {

using namespace json_fields;
using tavo_core::calc::report_periods::Period;
using tavo_core::calc::report_periods::ReportGranularity;

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

TAVO_IPC_DESERIALIZE(std::string, text())
TAVO_IPC_DESERIALIZE(bool, flag())
TAVO_IPC_DESERIALIZE(std::vector<std::string>, list(text()))
TAVO_IPC_DESERIALIZE(std::vector<std::vector<std::string>>, list(list(text())))
TAVO_IPC_DESERIALIZE(std::uint32_t, uint32())
TAVO_IPC_DESERIALIZE(std::uint64_t, uint64())
TAVO_IPC_DESERIALIZE(double, decimal())
TAVO_IPC_DESERIALIZE(std::int32_t, int32())
TAVO_IPC_DESERIALIZE(tavo_core::Instant, instant())
TAVO_IPC_DESERIALIZE(tavo_core::Date, day())
TAVO_IPC_DESERIALIZE(PanelHideReason, enumeration<PanelHideReason>())
TAVO_IPC_DESERIALIZE(PanelHoldReason, enumeration<PanelHoldReason>())
TAVO_IPC_DESERIALIZE(MiniPointerPhase, enumeration<MiniPointerPhase>())
TAVO_IPC_DESERIALIZE(NudgeAction, enumeration<NudgeAction>())
TAVO_IPC_DESERIALIZE(RecoveryChoice, enumeration<RecoveryChoice>())
TAVO_IPC_DESERIALIZE(IdleRecoveryChoice, enumeration<IdleRecoveryChoice>())
TAVO_IPC_DESERIALIZE(state::OnboardingPhase, enumeration<state::OnboardingPhase>())
TAVO_IPC_DESERIALIZE(ReportGranularity, enumeration<ReportGranularity>())
TAVO_IPC_DESERIALIZE(Period, enumeration<Period>())
TAVO_IPC_DESERIALIZE(AgentTool, enumeration<AgentTool>())
TAVO_IPC_DESERIALIZE(McpClient, enumeration<McpClient>())
TAVO_IPC_DESERIALIZE(MainPage, enumeration<MainPage>())
TAVO_IPC_DESERIALIZE(SettingsTab, enumeration<SettingsTab>())

template <class T>
tavo_core::Result<std::optional<T>, std::string> optional_arg(const nlohmann::json* args, std::string_view command,
                                                              std::string_view key) {
  if (args == nullptr) {
    return tavo_core::err(invalid_args(key, command,
                                       "command " + std::string(command) + " expected a value for key " + std::string(key) +
                                           " but the IPC call used a bytes payload"));
  }
  if (!args->is_object()) return std::optional<T>();
  auto it = args->find(key);
  if (it == args->end() || it->is_null()) return std::optional<T>();
  auto got = deserialize<T>(*it);
  if (!got) return tavo_core::err(invalid_args(key, command, got.error()));
  return std::optional<T>(std::move(got).value());
}

template <class T>
tavo_core::Result<T, std::string> required_arg(const nlohmann::json* args, std::string_view command, std::string_view key) {
  if (args != nullptr && (!args->is_object() || !args->contains(key))) {
    return tavo_core::err(invalid_args(key, command, "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  if (args == nullptr) {
    return tavo_core::err(invalid_args(key, command,
                                       "command " + std::string(command) + " expected a value for key " + std::string(key) +
                                           " but the IPC call used a bytes payload"));
  }
  auto got = deserialize<T>(args->at(key));
  if (!got) return tavo_core::err(invalid_args(key, command, got.error()));
  return std::move(got).value();
}

#define TAVO_IPC_ARGS(Type)                                                                                         \
  template tavo_core::Result<Type, std::string> required_arg<Type>(const nlohmann::json*, std::string_view,         \
                                                                  std::string_view);                               \
  template tavo_core::Result<std::optional<Type>, std::string> optional_arg<Type>(const nlohmann::json*, std::string_view, \
                                                                                 std::string_view);

TAVO_IPC_ARGS(std::string)
TAVO_IPC_ARGS(std::vector<std::string>)
TAVO_IPC_ARGS(std::vector<std::vector<std::string>>)
TAVO_IPC_ARGS(std::uint32_t)
TAVO_IPC_ARGS(std::uint64_t)
TAVO_IPC_ARGS(bool)
TAVO_IPC_ARGS(double)
TAVO_IPC_ARGS(std::int32_t)
TAVO_IPC_ARGS(tavo_core::Instant)
TAVO_IPC_ARGS(tavo_core::Date)
TAVO_IPC_ARGS(PanelHideReason)
TAVO_IPC_ARGS(PanelHoldReason)
TAVO_IPC_ARGS(MiniPointerPhase)
TAVO_IPC_ARGS(NudgeAction)
TAVO_IPC_ARGS(RecoveryChoice)
TAVO_IPC_ARGS(IdleRecoveryChoice)
TAVO_IPC_ARGS(state::OnboardingPhase)
TAVO_IPC_ARGS(ReportGranularity)
TAVO_IPC_ARGS(Period)
TAVO_IPC_ARGS(AgentTool)
TAVO_IPC_ARGS(McpClient)
TAVO_IPC_ARGS(MainPage)
TAVO_IPC_ARGS(SettingsTab)
TAVO_IPC_ARGS(ClientInput)
TAVO_IPC_ARGS(ProjectInput)
TAVO_IPC_ARGS(ReportQuery)
TAVO_IPC_ARGS(StartTimerRequest)
TAVO_IPC_ARGS(ManualEntryInput)
TAVO_IPC_ARGS(EntryUpdate)
TAVO_IPC_ARGS(SavedFilterInput)
TAVO_IPC_ARGS(RunningEntryUpdate)
TAVO_IPC_ARGS(ProposalChoice)
TAVO_IPC_ARGS(std::vector<ProposalChoice>)
TAVO_IPC_ARGS(WebhookInput)
TAVO_IPC_ARGS(OnboardingSetupInput)
TAVO_IPC_ARGS(settings::SettingsPatch)

#undef TAVO_IPC_ARGS

}  // namespace tavo_app::ipc
