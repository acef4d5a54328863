#pragma once
// The handlers of the first-run onboarding: remembering the tour step, the set-up form that
// finds or creates the first client and project, finishing the onboarding (with the settings
// it preselects on the first finish) and showing the set-up form again later. The dispatcher
// runs them on its executors, never on the GTK main thread: they wait for state.json, the
// settings file and, for the set-up, the store's write locks.

#include <string_view>

#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/ipc/results.hpp"

namespace tavo_app::state {
class AppState;
enum class OnboardingPhase;
}
namespace tavo_app::orchestrator::settings {
class SettingsEffects;
}

namespace tavo_app::commands::onboarding {

inline constexpr std::string_view kLogTarget = "tavo_app::commands::onboarding";

// Stores the phase in state.json.
void set_phase(const state::AppState& state, state::OnboardingPhase phase);

// Marks the onboarding done in state.json (the phase cleared). The first finish also switches
// on idle detection and activity capture through the settings path; a failure there is
// logged, the finish stands. Effects may be null.
void onboarding_close(const state::AppState& state, orchestrator::settings::SettingsEffects* effects);

// Shows the set-up form again (phase `setup`); the onboarding stays done.
void onboarding_reopen_setup(const state::AppState& state);

// Uses the picked client and project when both are active and belong together, else the pair
// a set-up running meanwhile created, else creates a project for the picked client or a new
// client with its first project; every creation goes to the webhooks like any other. Then
// records the project as the one to start first and finishes the onboarding. Every outcome
// is an answer: a refusal or a failed creation is `ok` false with the user's text and leaves
// everything as it was.
ipc::SetupResult complete_setup(const state::AppState& state, const ipc::OnboardingSetupInput& input,
                                orchestrator::settings::SettingsEffects* effects);

}  // namespace tavo_app::commands::onboarding
