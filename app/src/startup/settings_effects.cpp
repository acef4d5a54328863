#include "tavo_app/startup/settings_effects.hpp"

#include "tavo_app/main/window_state.hpp"
#include "tavo_app/services/autostart.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/startup/autostart.hpp"
#include "tavo_core/log.hpp"
#include "zarvo_graph/core_store/container.hpp"

namespace tavo_app::orchestrator::settings {

namespace {

class ProgramEffects final : public SettingsEffects {
 public:
  explicit ProgramEffects(ProgramEffectsParts parts) : parts_(std::move(parts)) {}

  bool set_autostart(bool requested) override { return surface::set_autostart(parts_.autostart.get(), requested); }

  void repair_autostart_entry() override { services::autostart::repair_run_entry_quoting(parts_.package_name); }

  void spawn_statusline_sync(const state::AppState& state, bool enabled) override {
    if (!parts_.statusline) {
      SettingsEffects::spawn_statusline_sync(state, enabled);
      return;
    }
    // The suite link's container, else the one the suite resolves now; none is no error here.
    const auto suite = state.suite();
    std::optional<std::filesystem::path> container;
    if (suite) {
      container = suite->container;
    } else if (auto resolved = zarvo_graph::core_store::container_dir()) {
      container = *resolved;
    }
    auto thread = tavo_core::NamedThread::start("tavo-statusline", [integration = parts_.statusline, container,
                                                                     language = state.ui_language(), enabled] {
      run_statusline_sync(*integration, container, language, enabled);
    });
    if (thread) {
      state.services().worker_stop.own(std::move(*thread));
    } else {
      tavo_core::log::warn(kLogTarget, "Claude Code status line not updated: {}", thread.error());
    }
  }

  void apply_appearance(tavo_app::settings::Appearance appearance) override {
    auto shell = parts_.shell.lock();
    if (!shell) return;
    // A refused post means the loop has ended: no window is left to theme.
    (void)shell->post_to_main([appearance](tavo_shell::App& app) { orchestrator::windows::apply_window_settings(app, appearance); });
  }

 private:
  ProgramEffectsParts parts_;
};

}  // namespace

std::shared_ptr<SettingsEffects> program_settings_effects(ProgramEffectsParts parts) {
  return std::make_shared<ProgramEffects>(std::move(parts));
}

}  // namespace tavo_app::orchestrator::settings
