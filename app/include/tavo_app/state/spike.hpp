#pragma once
// Test-build normalisation of the settings: a probe run beside the user's real installation
// never launches at login, never backs up automatically and moves the toggle shortcut
// Ctrl+Super+T (in any written form) to Ctrl+Alt+Super+T.

#include <filesystem>
#include <functional>
#include <string_view>

#include "tavo_app/process/paths.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_app/persisted/persisted_runtime.hpp"
#include "tavo_app/surface/shortcut.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::spike {

inline constexpr std::string_view kLogTarget = "tavo_app::spike";
// The shortcut a test build moves Ctrl+Super+T to, and the test for Ctrl+Super+T.
using surface::shortcut::is_ctrl_super_t;
using surface::shortcut::kTestShortcut;

// With test_build: launch at login and automatic backups off, Ctrl+Super+T moved; true when
// the settings changed. Without: false and nothing changed.
bool normalize_test_settings(settings::AppSettings& settings, bool test_build);

// What the start-up normalisation reaches of the application state: its settings and
// runtime state under their one lock (each call of `locked` holds it once), and where they
// are saved.
struct TestBuildState {
  using Step = std::function<void(settings::AppSettings&, state::PersistedRuntime&)>;
  std::function<void(const Step&)> locked;
  paths::AppPaths paths;

  static TestBuildState of(const state::AppState& app);
};

// Only in a probe run: normalises and saves the settings (when changed), then switches off
// the tracking of all AI coding tools and saves the runtime state, holding the settings' and
// the runtime's lock for each step. Failed saves are logged; the new values stay in memory.
void apply_test_build_defaults(const state::AppState& app);
// The same with the state's parts and the probe decision given.
void apply_test_build_defaults(const TestBuildState& target, bool probe);

}  // namespace tavo_app::spike
