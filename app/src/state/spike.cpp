#include "tavo_app/state/spike.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "tavo_app/process/paths.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_app/process/variant.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::spike {

bool normalize_test_settings(settings::AppSettings& s, bool test_build) {
  if (!test_build) return false;
  const settings::AppSettings before = s;
  s.launch_at_login = false;
  s.backup.auto_enabled = false;
  if (is_ctrl_super_t(s.toggle_shortcut)) s.toggle_shortcut = std::string(kTestShortcut);
  return !(s == before);
}

TestBuildState TestBuildState::of(const state::AppState& app) {
  return TestBuildState{[&app](const Step& step) {
                          auto settings = app.lock_settings();
                          auto runtime = app.lock_runtime();
                          step(settings->settings, runtime->runtime);
                        },
                        app.paths()};
}

void apply_test_build_defaults(const state::AppState& app) {
  apply_test_build_defaults(TestBuildState::of(app), variant::is_probe());
}

void apply_test_build_defaults(const TestBuildState& target, bool probe) {
  if (!probe) return;
  target.locked([&](settings::AppSettings& s, state::PersistedRuntime&) {
    if (!normalize_test_settings(s, true)) return;
    if (auto saved = settings::save_settings(s, target.paths.settings_file()); !saved)
      tavo_core::log::warn(kLogTarget, "test build: settings not saved: {}", saved.error().fmt());
  });
  target.locked([&](settings::AppSettings&, state::PersistedRuntime& runtime) {
    runtime.agent_tracking_enabled = state::AgentTrackingFlags{};
    if (auto saved = state::save_state(runtime, target.paths.state_file()); !saved)
      tavo_core::log::warn(state::kLogTarget, "runtime state not saved: {}", saved.error().fmt());
  });
}

}  // namespace tavo_app::spike
