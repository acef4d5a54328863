// The onboarding commands of the panel: the tour step, the set-up form, finishing the
// onboarding and showing the set-up form again.

#include "tavo_app/commands/onboarding.hpp"

#include <optional>
#include <string>
#include <utility>

#include "commands/wrappers.hpp"
#include "tavo_app/commands/catalog.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/commands/timers.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_app/orchestrator/webhooks.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/persisted/deferred_idle.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_app/state/windows_part.hpp"
#include "tavo_core/hourly_rate.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::commands::onboarding {

namespace {

ipc::SetupResult refusal(std::string text) { return ipc::SetupResult{false, std::nullopt, std::move(text)}; }

ipc::SetupResult creation_failed(const state::AppState& state, std::string failure) {
  auto failed = timers::onboarding_create_failed_message(state, std::move(failure));
  return refusal(std::move(failed.error));
}

// A failed read counts as not there: the set-up then creates instead of failing.
std::optional<tavo_core::Client> active_client(const state::AppState& state, const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  auto row = state.store().get_client(*id);
  if (!row || !*row || !(*row)->is_active) return std::nullopt;
  return std::move(**row);
}

std::optional<tavo_core::Project> active_project(const state::AppState& state, const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  auto row = state.store().get_project(*id);
  if (!row || !*row || !(*row)->is_active) return std::nullopt;
  return std::move(**row);
}

// The picked project, when it is active and belongs to the picked client, which counts too.
std::optional<std::string> picked_project(const state::AppState& state, const std::optional<tavo_core::Client>& client,
                                          const std::optional<std::string>& project_id) {
  if (!client) return std::nullopt;
  auto project = active_project(state, project_id);
  if (!project || !state::equals_ignore_ascii_case(project->client_id, client->id)) {
    return std::nullopt;
  }
  return std::move(project->id);
}

// The project of a pair that another set-up recorded, while it is still active. The pair is
// copied under the lock and its project read after it, so no store call waits under the lock.
std::optional<std::string> pair_project(const state::AppState& state) {
  std::optional<state::OnboardingPair> pair = state.lock_windows()->onboarding_pair;
  if (!pair) return std::nullopt;
  auto project = active_project(state, pair->project_id);
  if (!project) return std::nullopt;
  return std::move(project->id);
}

void record_pair(const state::AppState& state, std::string client_id, std::string project_id) {
  state.lock_windows()->onboarding_pair = state::OnboardingPair{std::move(client_id), std::move(project_id)};
}

// A new project for the picked client, through the catalog's own creation (validation,
// webhooks, snapshot); its id or the user's text of the failure.
tavo_core::Result<std::string, std::string> create_project_for(const state::AppState& state,
                                                               const tavo_core::Client& client,
                                                               const std::string& project_name) {
  ipc::ProjectInput input;
  input.client_id = client.id;
  input.name = project_name;
  auto created = catalog::create_project(state, input);
  if (!created) return tavo_core::err(std::move(created).error());
  record_pair(state, client.id, *created);
  return std::move(created).value();
}

// A new client with its first project in one store write. Its rows go to the webhooks like
// every other new client and project, so that a receiver never sees entries of a client it
// was not told about.
tavo_core::Result<std::string, std::string> create_client_with_project(const state::AppState& state,
                                                                       const std::string& client_name,
                                                                       const std::string& rate_text,
                                                                       const std::string& project_name) {
  const double rate = tavo_core::parse_hourly_rate_text(rate_text).value_or(0.0);
  auto created = state.store().create_client_with_project(client_name, rate, project_name, state.clock().utc_now());
  if (!created) return tavo_core::err(state.store_error_text(created.error()));
  record_pair(state, created->client.id, created->project.id);
  orchestrator::dispatch_webhooks(state, created->changes);
  state.request_snapshot(true);
  return std::move(created->project.id);
}

// The finish of the onboarding; the settings patch it yields on the first finish.
std::optional<settings::SettingsPatch> mark_finished(const state::AppState& state) {
  const settings::AppSettings current = state.settings();
  return state.update_runtime([&](state::PersistedRuntime& runtime) -> std::optional<settings::SettingsPatch> {
    const bool first = !runtime.has_completed_onboarding;
    runtime.has_completed_onboarding = true;
    runtime.onboarding_phase.reset();
    if (!first) return std::nullopt;
    settings::SettingsPatch patch;
    patch.idle = current.idle;
    patch.idle->detection_enabled = true;
    patch.activity_capture_enabled = true;
    return patch;
  });
}

void finish(const state::AppState& state, orchestrator::settings::SettingsEffects* effects) {
  if (auto patch = mark_finished(state)) {
    if (auto applied = orchestrator::settings::apply_settings(state, *patch, effects); !applied) {
      tavo_core::log::warn(kLogTarget, "onboarding preselection not saved: {}", applied.error());
    }
  }
  state.request_snapshot(false);
}

}  // namespace

void set_phase(const state::AppState& state, state::OnboardingPhase phase) {
  state.update_runtime([&](state::PersistedRuntime& runtime) { runtime.onboarding_phase = phase; });
  state.request_snapshot(false);
}

void onboarding_close(const state::AppState& state, orchestrator::settings::SettingsEffects* effects) {
  state.lock_windows()->onboarding_setup_shown = false;
  finish(state, effects);
}

void onboarding_reopen_setup(const state::AppState& state) {
  state.lock_windows()->onboarding_setup_shown = true;
  state.update_runtime([](state::PersistedRuntime& runtime) { runtime.onboarding_phase = state::OnboardingPhase::setup; });
  state.request_snapshot(false);
}

ipc::SetupResult complete_setup(const state::AppState& state, const ipc::OnboardingSetupInput& input,
                                orchestrator::settings::SettingsEffects* effects) {
  const std::string client_name(tavo_core::unicode::trim(input.client_name));
  const std::string project_name(tavo_core::unicode::trim(input.project_name));
  if (client_name.empty() || project_name.empty()) {
    return refusal(state.translate_with_args("onboarding.first_value.error.missing_identifiers"));
  }

  const std::optional<tavo_core::Client> client = active_client(state, input.client_id);
  std::optional<std::string> chosen = picked_project(state, client, input.project_id);
  if (!chosen) chosen = pair_project(state);
  if (!chosen) {
    auto created = client ? create_project_for(state, *client, project_name)
                          : create_client_with_project(state, client_name, input.hourly_rate_text, project_name);
    if (!created) return creation_failed(state, std::move(created).error());
    chosen = std::move(created).value();
  }

  {
    auto inner = state.lock_windows();
    inner->onboarding_pair.reset();
    inner->onboarding_setup_shown = false;
    inner->onboarding_preselection = *chosen;
  }
  finish(state, effects);
  return ipc::SetupResult{true, std::nullopt, std::nullopt};
}

namespace {

constexpr auto kOnboardingSetPhase = wrap::command(wrap::answer<void>, wrap::state,
                                                   wrap::arg<state::OnboardingPhase>("phase"));
Outcome body_set_phase(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kOnboardingSetPhase));
  auto& [state, phase] = args;
  set_phase(*state, phase);
  return kOnboardingSetPhase.reply();
}

constexpr auto kOnboardingClose = wrap::command(wrap::answer<void>, wrap::state);
Outcome body_close(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kOnboardingClose));
  onboarding_close(*std::get<0>(args), env.settings_effects.get());
  return kOnboardingClose.reply();
}

constexpr auto kOnboardingReopenSetup = wrap::command(wrap::answer<void>, wrap::state);
Outcome body_reopen_setup(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kOnboardingReopenSetup));
  onboarding_reopen_setup(*std::get<0>(args));
  return kOnboardingReopenSetup.reply();
}

constexpr auto kOnboardingCompleteSetup = wrap::command(wrap::answer<ipc::SetupResult>, wrap::state,
                                                        wrap::arg<ipc::OnboardingSetupInput>("input"));
Outcome body_complete_setup(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args,
                        wrap::decode(env, call, kOnboardingCompleteSetup));
  auto& [state, input] = args;
  return kOnboardingCompleteSetup.reply(complete_setup(*state, input, env.settings_effects.get()));
}

using enum Executor;

constexpr CommandRow kRows[] = {
    {"onboarding_close", sync, kPanel, kOnboardingClose.signature(), body_close},
    {"onboarding_complete_setup", blocking, kPanel, kOnboardingCompleteSetup.signature(), body_complete_setup},
    {"onboarding_reopen_setup", sync, kPanel, kOnboardingReopenSetup.signature(), body_reopen_setup},
    {"onboarding_set_phase", sync, kPanel, kOnboardingSetPhase.signature(), body_set_phase},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::onboarding
