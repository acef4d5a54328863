#include "program_parts.hpp"

#include <nlohmann/json.hpp>

#include <optional>

#include "tavo_app/context/config.hpp"
#include "tavo_app/context/embedded_assets.hpp"
#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/orchestrator/start.hpp"
#include "tavo_app/snapshot/app_state_builder.hpp"
#include "tavo_app/state/app_state.hpp"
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
  void show_message(const state::AppState& state, std::string_view title_key, std::string_view message_key,
                    std::vector<std::string> args) override {
    tavo_core::log::info(kLogTarget, "{}: {}", state.translate_with_args(title_key),
                         state.translate_with_args(message_key, args));
  }
  void ask_question(const state::AppState&, std::string title, std::string, std::string, std::string,
                    orchestrator::alerts::QuestionAnswer answer) override {
    tavo_core::log::warn(kLogTarget, "question not shown: {}", title);
    answer(orchestrator::alerts::QuestionChoice::decline);
  }
  tavo_core::Result<void, std::string> emit_panel_toast(const state::AppState&, ipc::ToastKind, std::string_view,
                                                        std::vector<std::string>) override {
    return tavo_core::err(std::string("no panel page"));
  }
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
  p.start_services = [](const StartupParts::StatePtr& state, bool announced) {
    orchestrator::start_services(state, announced);
  };
  p.start_workers = [](const StartupParts::StatePtr& state) {
    orchestrator::start(state, orchestrator::program_start_parts());
  };
  return p;
}

}  // namespace tavo_app::program
