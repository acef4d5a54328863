#include "tavo_app/ipc/args_json.hpp"

#include "ipc/args_tables.hpp"

namespace tavo_app::ipc {

using namespace json_fields;
using namespace tables;

TAVO_IPC_DESERIALIZE(ClientInput, record(client_input_table))
TAVO_IPC_DESERIALIZE(ProjectInput, record(project_input_table))
TAVO_IPC_DESERIALIZE(ReportQuery, record(report_query_table))
TAVO_IPC_DESERIALIZE(StartTimerRequest, record(start_timer_request_table))
TAVO_IPC_DESERIALIZE(ManualEntryInput, record(manual_entry_input_table))
TAVO_IPC_DESERIALIZE(EntryUpdate, record(entry_update_table))
TAVO_IPC_DESERIALIZE(SavedFilterInput, record(saved_filter_input_table))
TAVO_IPC_DESERIALIZE(RunningEntryUpdate, record(running_entry_update_table))
TAVO_IPC_DESERIALIZE(ProposalChoice, record(proposal_choice_table))
TAVO_IPC_DESERIALIZE(std::vector<ProposalChoice>, list(record(proposal_choice_table)))
TAVO_IPC_DESERIALIZE(WebhookInput, record(webhook_input_table))
TAVO_IPC_DESERIALIZE(OnboardingSetupInput, record(onboarding_setup_input_table))
TAVO_IPC_DESERIALIZE(settings::SettingsPatch, record(settings_patch_table))

}  // namespace tavo_app::ipc
