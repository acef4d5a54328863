// libFuzzer target over the decoders of command arguments and of the texts the native side
// reads back. Any input must end in a value or a refusal text; never a crash, a hang or an
// exception. The bytes are taken as JSON text; each decoder sees the parsed value under its
// argument key and the raw text where it reads text itself.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tavo_app/ipc/args_json.hpp"
#include "tavo_app/ipc/catalog_state.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"

namespace {

using namespace tavo_app::ipc;
namespace periods = tavo_core::calc::report_periods;

template <class T>
void decode(const nlohmann::json& args) {
  auto required = required_arg<T>(&args, "fuzz_command", "input");
  if (!required && required.error().empty()) std::abort();
  auto optional = optional_arg<T>(&args, "fuzz_command", "input");
  if (!optional && optional.error().empty()) std::abort();
  // The value itself as the argument object: most decoders refuse it, none may crash.
  (void)required_arg<T>(&args["input"], "fuzz_command", "input");
}

void decode_all(const nlohmann::json& args) {
  decode<std::string>(args);
  decode<bool>(args);
  decode<double>(args);
  decode<std::int32_t>(args);
  decode<tavo_core::Instant>(args);
  decode<tavo_core::Date>(args);
  decode<PanelHideReason>(args);
  decode<PanelHoldReason>(args);
  decode<MiniPointerPhase>(args);
  decode<NudgeAction>(args);
  decode<RecoveryChoice>(args);
  decode<IdleRecoveryChoice>(args);
  decode<tavo_app::state::OnboardingPhase>(args);
  decode<periods::ReportGranularity>(args);
  decode<periods::Period>(args);
  decode<AgentTool>(args);
  decode<McpClient>(args);
  decode<MainPage>(args);
  decode<SettingsTab>(args);
  decode<ClientInput>(args);
  decode<ProjectInput>(args);
  decode<ReportQuery>(args);
  decode<StartTimerRequest>(args);
  decode<ManualEntryInput>(args);
  decode<EntryUpdate>(args);
  decode<SavedFilterInput>(args);
  decode<RunningEntryUpdate>(args);
  decode<ProposalChoice>(args);
  decode<std::vector<ProposalChoice>>(args);
  decode<WebhookInput>(args);
  decode<OnboardingSetupInput>(args);
  decode<tavo_app::settings::SettingsPatch>(args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The readers of text: the snapshot read back and the catalog state file.
  if (auto snapshot = read_snapshot(text)) {
    // What reads must write and read again.
    if (!read_snapshot(snapshot_text(*snapshot))) std::abort();
  }
  if (auto state = read_catalog_state(text)) {
    if (!read_catalog_state(catalog_state_text(*state))) std::abort();
  }

  // Command arguments arrive parsed; a text that does not parse never reaches a decoder.
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return 0;
  nlohmann::json args = nlohmann::json::object();
  args["input"] = std::move(parsed);
  decode_all(args);
  return 0;
}
