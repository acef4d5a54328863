#include "program_parts.hpp"

#include <nlohmann/json.hpp>

#include <optional>

#include "tavo_app/context/config.hpp"
#include "tavo_app/context/embedded_assets.hpp"
#include "tavo_app/diagnostic.hpp"
#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/snapshot/app_state_builder.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/surface/shortcut.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/automation.hpp"

namespace tavo_app::context::assets {
// The generated tables of the built front end and of the end-to-end tests' pages.
const AssetTable& frontend_assets();
const AssetTable& test_pages();
}  // namespace tavo_app::context::assets

namespace tavo_app::program {
namespace {

constexpr std::string_view kLogTarget = "tavo_app::program";

// Until the alert delivery exists: the failures are logged, the questions wait in the state.
class LoggedAlerts final : public orchestrator::alerts::Alerts {
 public:
  void show_timer_error(const state::AppState& state, std::string_view key, std::string_view argument) override {
    tavo_core::log::warn(kLogTarget, "timer error: {}", state.translate_with_args(key, {std::string(argument)}));
  }
  void ask_timer_recovery(const state::AppState&) override {}
  void ask_idle_recovery(const state::AppState&) override {}
  void withdraw_queued(std::string_view) override {}
};

}  // namespace

StartupParts parts(const std::vector<std::string>& args) {
  const bool automation = tavo_shell::automation_enabled(args);
  StartupParts p;
  // The test pages answer only under automation, ahead of the page's own fallbacks.
  std::vector<const context::assets::AssetTable*> tables;
  if (automation) tables.push_back(&context::assets::test_pages());
  tables.push_back(&context::assets::frontend_assets());
  p.assets = std::make_shared<context::assets::EmbeddedAssets>(std::move(tables),
                                                              std::string(context::kProductionPolicy));
  p.snapshots = std::make_shared<snapshot::AppStateSnapshots>();
  p.alerts = std::make_shared<LoggedAlerts>();
  p.surface_setup = [automation](tavo_shell::App& app, const StartupParts::StatePtr& state, const SurfaceDeps& deps)
      -> tavo_core::Result<std::shared_ptr<surface::Surface>, std::string> {
    // The stored toggle shortcut goes into force off the main thread, whose grabs it waits for.
    deps.runtime->spawn([shortcut = deps.shortcut, stored = state->settings().toggle_shortcut] {
      auto applied = shortcut->apply(stored);
      if (!applied) return;
      tavo_core::log::info(surface::shortcut::kLogTarget, "toggle shortcut: {} {}", diagnostic(applied->status),
                           applied->message.value_or(""));
    });
    tavo_shell::WindowConfig main;
    main.label = "main";
    main.title = "Tavo";
    main.width = 940;
    main.height = 600;
    main.url = automation ? "test/index.html" : "index.html";
    if (auto made = app.create_window(main); !made) return tavo_core::err(made.error());
    if (automation) {
      tavo_shell::WindowConfig mini;
      mini.label = "mini";
      mini.title = "Tavo mini timer";
      mini.width = 320;
      mini.height = 240;
      mini.url = "test/index.html";
      if (auto made = app.create_window(mini); !made) return tavo_core::err(made.error());
    }
    return std::shared_ptr<surface::Surface>();
  };
  return p;
}

}  // namespace tavo_app::program
