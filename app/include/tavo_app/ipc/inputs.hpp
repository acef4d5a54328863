#pragma once
// The records that command arguments decode into. The store's write inputs (ClientInput,
// ProjectInput, EntryUpdate, ManualEntryInput, RunningEntryUpdate) and the calculations'
// ReportQuery are used as they are, so a decoded argument goes to its consumer unchanged.
// Decoding is in args_json.hpp.

#include <optional>
#include <string>
#include <vector>

#include "tavo_app/ipc/enums.hpp"
#include "tavo_core/calc/report_periods.hpp"
#include "tavo_core/webhook_event.hpp"
#include "tavo_storage/inputs.hpp"
#include "tavo_storage/write_inputs.hpp"

namespace tavo_app::ipc {

using tavo_core::calc::report_periods::ReportQuery;
using tavo_storage::ClientInput;
using tavo_storage::EntryUpdate;
using tavo_storage::ManualEntryInput;
using tavo_storage::ProjectInput;
using tavo_storage::RunningEntryUpdate;

// A timer to start (`request` of start_timer).
struct StartTimerRequest {
  std::string project_id;
  std::optional<std::string> description;
  StartMode mode = StartMode::replace;
  StartSource source = StartSource::panel;
  bool backdate_to_untracked = false;
};

// An entry filter to save (`input` of save_filter).
struct SavedFilterInput {
  std::string name;
  std::string chip;
  std::string query;
  std::optional<std::string> client_id;
  tavo_core::calc::report_periods::Period period = tavo_core::calc::report_periods::Period::this_week;
};

// One accepted day-review proposal (each element of `choices` of accept_day_proposals).
struct ProposalChoice {
  std::string key;
  std::optional<std::string> project_id;
};

// A webhook configuration to save (`input` of save_webhook); events keep order and repeats.
struct WebhookInput {
  std::optional<std::string> id;
  std::string name;
  std::string url;
  std::vector<tavo_core::WebhookEvent> events;
  bool is_active = false;
  std::optional<std::string> secret;
  std::int32_t retry_attempts = 0;
  std::int32_t timeout_ms = 0;
};

// The first-run set-up form (`input` of onboarding_complete_setup).
struct OnboardingSetupInput {
  std::string client_name;
  std::string hourly_rate_text;  // as typed, not a number
  std::string project_name;
  std::optional<std::string> client_id;
  std::optional<std::string> project_id;
};

}  // namespace tavo_app::ipc
