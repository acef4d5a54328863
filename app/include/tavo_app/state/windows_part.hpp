#pragma once
// What the windows show beyond the store's data: the foreground application, the entry
// marked after a link, whether the panel is visible, the onboarding's picks and the last
// error. Reached through AppState::lock_windows.

#include <optional>
#include <string>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/services/probes.hpp"

namespace tavo_app::state {

// The client and project that an onboarding set-up has just created; a set-up that runs
// meanwhile uses them instead of creating anew.
struct OnboardingPair {
  std::string client_id;
  std::string project_id;
};

// All optional fields empty and all flags false at start.
struct WindowsPart {
  std::optional<services::ForegroundApp> foreground_app;
  std::optional<ipc::EntryHighlight> highlight;  // the entry the windows mark after a link
  bool panel_visible = false;
  // The project preselected during onboarding; the panel shows it as the first one to start.
  std::optional<std::string> onboarding_preselection;
  std::optional<OnboardingPair> onboarding_pair;
  bool onboarding_setup_shown = false;  // the set-up form is shown again, after the onboarding ended
  std::optional<std::string> last_error;
};

}  // namespace tavo_app::state
