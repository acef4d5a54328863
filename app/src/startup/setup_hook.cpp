#include "startup/setup_hook.hpp"

#include "startup/surface_hook.hpp"

#include <cstdio>
#include <cstdlib>

#include "tavo_app/process/heap.hpp"
#include "tavo_app/process/lifecycle_flags.hpp"
#include "tavo_app/orchestrator/quit.hpp"
#include "tavo_app/state/spike.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/load_options.hpp"
#include "tavo_app/process/variant.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/plugins/dialog.hpp"

namespace tavo_app::startup {

namespace {

// The start-up's reads over the store (the suite's uplift, the report rows, the first snapshot,
// the pages' first requests) are over within this time after the set-up.
constexpr auto kStartupSettle = std::chrono::seconds(5);

// The failure path: the error dialog, then the exit with code 1 once it is closed.
void show_startup_failure(tavo_shell::App& app, const paths::AppPaths& paths, const state::LoadFailure& failure) {
  tavo_core::log::error(kLogTarget, "startup failed, Tavo will quit: {}", failure.text);
  lifecycle::flags().startup_failed.exchange(true);
  const StartupFailureTexts texts = startup_failure_texts(paths, failure);
  tavo_shell::dialog::MessageDialog dialog;
  dialog.title = texts.title;
  dialog.message = texts.message;
  dialog.ok_label = texts.button;
  dialog.kind = tavo_shell::dialog::MessageKind::error;
  tavo_shell::dialog::message(app, dialog, [main = app.main_thread()](bool) { on_startup_failure_closed(main); });
}

}  // namespace

tavo_core::Result<void, std::string> setup_app(tavo_shell::App& app, const SetupInputs& inputs) {
  const StartupParts& parts = inputs.parts;
  std::optional<StartupPresence> presence = inputs.presence->exchange(std::nullopt);
  if (presence && std::holds_alternative<HeldElsewhere>(*presence)) {
    tavo_core::log::warn(kLogTarget, "another Tavo instance is running — exiting");
    std::fflush(nullptr);
    std::_Exit(0);
  }

  state::Host state_host{inputs.host, parts.snapshots, parts.alerts, state::system_clock(), inputs.deps.runtime,
                         inputs.updater};
  state::LoadOptions options;
  options.probe_build = variant::is_probe();
  options.providers.probe_build = options.probe_build;
  options.providers.platform = true;
  options.providers.automation = app.automation();
  auto loaded = state::AppState::load_with_failure(state_host, inputs.paths, std::move(options));
  if (!loaded) {
    show_startup_failure(app, inputs.paths, loaded.error());
    return {};
  }
  auto state = std::move(loaded).value();
  spike::apply_test_build_defaults(*state);
  inputs.host->register_state(state);

  const bool announced = presence && std::holds_alternative<Announced>(*presence);
  state::AppState::start_publisher(state);
  if (parts.start_services) parts.start_services(state, announced);
  // The start-up lock ends here; the surfaces register again and hold the presence.
  presence.reset();

  if (auto set_up = surface::setup(app, *inputs.surfaces, *inputs.host, state, inputs.deps, inputs.parts,
                                   inputs.test_pages); !set_up) {
    return set_up;
  }
  if (parts.start_workers) parts.start_workers(state);
  if (parts.start_updater) parts.start_updater(state);
  orchestrator::quit::install_signal_handler(inputs.host);
  state->request_snapshot(false);
  // What those reads freed would stay with the allocator otherwise: over a large store several
  // times what the program keeps in use.
  if (const auto& runtime = inputs.deps.runtime) {
    runtime->spawn_after(kStartupSettle, [] { process::heap::give_back_freed_memory(); });
  }
  return {};
}

}  // namespace tavo_app::startup
