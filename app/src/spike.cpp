#include "tavo_app/spike.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "tavo_app/state/app_state.hpp"
#include "tavo_app/variant.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::spike {

namespace {

std::optional<std::string_view> canonical_modifier(std::string_view word) {
  if (word == "alt" || word == "option") return "alt";
  if (word == "ctrl" || word == "control") return "ctrl";
  if (word == "shift") return "shift";
  for (std::string_view s : {"super", "meta", "cmd", "command", "cmdorctrl", "cmdorcontrol", "commandorctrl", "commandorcontrol"})
    if (word == s) return "super";
  return std::nullopt;
}

}  // namespace

bool is_ctrl_super_t(std::string_view shortcut) {
  std::vector<std::string_view> modifiers;
  std::optional<std::string> key;
  std::size_t start = 0;
  while (start <= shortcut.size()) {
    const auto plus = shortcut.find('+', start);
    const auto end = plus == std::string_view::npos ? shortcut.size() : plus;
    std::string piece = tavo_core::unicode::ascii_lower(tavo_core::unicode::trim(shortcut.substr(start, end - start)));
    start = end + 1;
    if (piece.empty()) {
      if (plus == std::string_view::npos) break;
      continue;
    }
    if (auto modifier = canonical_modifier(piece)) {
      if (std::find(modifiers.begin(), modifiers.end(), *modifier) == modifiers.end()) modifiers.push_back(*modifier);
    } else {
      while (piece.rfind("key", 0) == 0) piece.erase(0, 3);
      key = piece;  // the last key counts
    }
    if (plus == std::string_view::npos) break;
  }
  std::sort(modifiers.begin(), modifiers.end());
  return key && *key == "t" && modifiers == std::vector<std::string_view>{"ctrl", "super"};
}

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
                          auto guard = app.lock();
                          step(guard->settings, guard->runtime);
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
