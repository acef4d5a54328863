#include "program_parts.hpp"

#include <nlohmann/json.hpp>

#include <optional>

#include "tavo_app/context/config.hpp"
#include "tavo_app/diagnostic.hpp"
#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/snapshot/app_state_builder.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/surface/shortcut.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/automation.hpp"

namespace tavo_app::program {
namespace {

constexpr std::string_view kLogTarget = "tavo_app::program";

// Until the front end is built into the program: one page that shows the application runs
// and the snapshot it answers.
constexpr const char* kIndexHead = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Tavo</title>
<script type="module" src="/index.js"></script></head>
<body style="font: 16px sans-serif; margin: 2em">
<h1>Tavo )";
constexpr const char* kIndexBody = R"(</h1>
<p id="status">Tavo is running.</p>
<p>Snapshot revision: <span id="revision">…</span></p>
</body></html>)";

constexpr const char* kIndexScript = R"(const shell = window.__tavoShell;
try {
  const snapshot = await shell.invoke('get_snapshot');
  document.getElementById('revision').textContent = String(snapshot.revision);
} catch (e) {
  document.getElementById('revision').textContent = 'unavailable: ' + e;
}
)";

// The end-to-end tests' page: each window calls the same commands and shows what it got.
constexpr const char* kTestPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Tavo test page</title>
<script type="module" src="/test/page.js"></script></head>
<body style="font: 18px sans-serif; background: #fff">
<h1 id="label">?</h1>
<p>snapshot: <span id="snapshot">pending</span></p>
<p>main only: <span id="main-only">pending</span></p>
<p>unknown: <span id="unknown">pending</span></p>
</body></html>)";

constexpr const char* kTestScript = R"(const shell = window.__tavoShell;
const show = (id, text) => { document.getElementById(id).textContent = text; };
show('label', shell.label);
try {
  const s = await shell.invoke('get_snapshot');
  show('snapshot', 'version ' + s.appVersion + ' revision ' + s.revision + ' language ' + (s.settings.language ?? 'system'));
} catch (e) { show('snapshot', 'refused: ' + e); }
try {
  show('main-only', 'answered ' + JSON.stringify(await shell.invoke('whats_new_from_swift')));
} catch (e) { show('main-only', 'refused: ' + e); }
try {
  await shell.invoke('get_catalog');
  show('unknown', 'answered');
} catch (e) { show('unknown', 'refused: ' + e); }
)";

class ProgramAssets final : public tavo_shell::AssetProvider {
 public:
  explicit ProgramAssets(bool test_pages) : test_pages_(test_pages) {}
  std::optional<tavo_shell::Asset> get(std::string_view path) const override {
    const std::string policy(context::kProductionPolicy);
    if (path.empty() || path == "index.html") return tavo_shell::Asset{kIndexHead + std::string(context::kVersion) + kIndexBody, "text/html", policy};
    if (path == "index.js") return tavo_shell::Asset{kIndexScript, "text/javascript", std::nullopt};
    if (test_pages_) {
      if (path == "test/index.html") return tavo_shell::Asset{kTestPage, "text/html", policy};
      if (path == "test/page.js") return tavo_shell::Asset{kTestScript, "text/javascript", std::nullopt};
    }
    return std::nullopt;
  }

 private:
  bool test_pages_;
};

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
  p.assets = std::make_shared<ProgramAssets>(automation);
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
