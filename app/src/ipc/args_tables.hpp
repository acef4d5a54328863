#pragma once
// The field tables of the command arguments, and the decoding of one argument by its kind.

#include <string>

#include "json/json_fields.hpp"
#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/settings/app_settings.hpp"

namespace tavo_app::ipc::tables {

const json_fields::Table<ClientInput>& client_input_table();
const json_fields::Table<ProjectInput>& project_input_table();
const json_fields::Table<ReportQuery>& report_query_table();
const json_fields::Table<StartTimerRequest>& start_timer_request_table();
const json_fields::Table<ManualEntryInput>& manual_entry_input_table();
const json_fields::Table<EntryUpdate>& entry_update_table();
const json_fields::Table<SavedFilterInput>& saved_filter_input_table();
const json_fields::Table<RunningEntryUpdate>& running_entry_update_table();
const json_fields::Table<ProposalChoice>& proposal_choice_table();
const json_fields::Table<WebhookInput>& webhook_input_table();
const json_fields::Table<OnboardingSetupInput>& onboarding_setup_input_table();
const json_fields::Table<settings::BackupSchedule>& backup_schedule_table();
const json_fields::Table<settings::SettingsPatch>& settings_patch_table();

template <class T>
tavo_core::Result<T, std::string> with_kind(const json_fields::Kind<T>& kind, const json_fields::Tree& value) {
  auto got = kind.read(value);
  if (!got) return tavo_core::err(std::move(got).error().message);
  return std::move(got).value();
}

}  // namespace tavo_app::ipc::tables

// Defines deserialize<Type> by a kind built once.
#define TAVO_IPC_DESERIALIZE(Type, kind_expr)                                                   \
  template <>                                                                                   \
  tavo_core::Result<Type, std::string> deserialize<Type>(const nlohmann::json& value) {        \
    static const json_fields::Kind<Type> kind = kind_expr;                                      \
    return tables::with_kind(kind, value);                                                      \
  }
