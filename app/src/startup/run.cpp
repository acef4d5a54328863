#include "tavo_app/startup/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "startup/context.hpp"
#include "startup/backup_dialogs.hpp"
#include "startup/export_dialogs.hpp"
#include "startup/fatal.hpp"
#include "startup/plugins.hpp"
#include "startup/presence.hpp"
#include "startup/setup_hook.hpp"
#include "startup/shell_host.hpp"
#include "startup/shortcut_facility.hpp"
#include "startup/surfaces.hpp"
#include "startup/desktop_surface.hpp"
#include "startup/window_events.hpp"
#include "tavo_app/commands/dispatch.hpp"
#include "tavo_app/context/app_context.hpp"
#include "tavo_app/process/demo.hpp"
#include "tavo_app/process/logging.hpp"
#include "tavo_app/small_windows/nudge/nudges.hpp"
#include "tavo_app/orchestrator/quit.hpp"
#include "tavo_app/orchestrator/suite_start.hpp"
#include "tavo_app/startup/settings_effects.hpp"
#include "tavo_app/main/window_state.hpp"
#include "tavo_app/process/paths.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/settings/ui_language.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/load_options.hpp"
#include "tavo_app/startup/autostart.hpp"
#include "tavo_app/surface/shortcut.hpp"
#include "tavo_app/small_windows/surface.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_app/text/translate.hpp"
#include "tavo_app/process/teardown.hpp"
#include "tavo_app/updater/in_app_updater.hpp"
#include "tavo_app/process/variant.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/automation.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_shell/plugins/autostart.hpp"
#include "tavo_shell/plugins/desktop_entry.hpp"
#include "tavo_shell/plugins/global_shortcut.hpp"
#include "small_windows/small_windows.hpp"
#include "startup/windows.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"

namespace tavo_app {

void on_toggle_shortcut(const std::shared_ptr<surface::Surface>& surface, bool pressed) {
  if (!pressed || !surface) return;
  surface::PanelEvent toggle;
  toggle.kind = surface::PanelEvent::Kind::Toggle;
  toggle.reason = surface::ShowReason::Hotkey;
  surface->dispatch_panel(toggle);
}

StartupFailureTexts startup_failure_texts(const paths::AppPaths& paths, const state::LoadFailure& failure) {
  const auto language = std::string(settings::resolve_ui_language(settings::AppSettings::read(paths.settings_file())));
  const std::string error = failure.store ? text::localized_store_error(language, *failure.store) : failure.text;
  return StartupFailureTexts{
      text::translate_with_args(language, "startup.failed.title", {}),
      text::translate_with_args(language, "startup.failed.message", {error, paths.logs_dir().string()}),
      text::translate_with_args(language, "common.ok", {}),
  };
}

void on_startup_failure_closed(const tavo_shell::MainThreadPtr& main) { (void)main->request_exit(1); }

void on_run_event(tavo_shell::RunEvent& event) {
  using tavo_shell::RunEventKind;
  if (event.kind == RunEventKind::exit_requested) {
    if (!event.exit_code) {
      event.prevent_exit = true;
      return;
    }
    tavo_core::log::debug(kLogTarget, "shutdown: exit requested (code {})", *event.exit_code);
  } else if (event.kind == RunEventKind::exit) {
    tavo_core::log::debug(kLogTarget, "shutdown: event loop exit");
  }
}

int run(const std::vector<std::string>& args, const std::string& working_dir, StartupParts parts) {
  // Before any thread exists, so that only "tavo-signals" takes the console signals.
  orchestrator::quit::block_console_signals();
  const bool automation = tavo_shell::automation_enabled(args);
  tavo_shell::scrub_inspector_environment(automation);

  // 1. The context, on a thread of its own with a large stack.
  auto made = startup::create_context(parts.assets);
  if (!made) {
    if (made.error().no_thread) startup::fatal(made.error().text, 101);
    startup::fatal("Tavo: creating the generated context failed: " + made.error().text, 101);
  }
  context::AppContext ctx = std::move(made).value();

  // 2. to 5. Identifier, variant and demo switch.
  if (auto refusal = variant::spike_identifier_refusal(ctx.config.bundle_identifier, variant::spike_build())) {
    startup::fatal(*refusal, 1);
  }
  const std::optional<std::string> variant_note = variant::init_variant(ctx.config.bundle_identifier);
  demo::apply_demo_mode();

  // 6. The suite presence, before logging exists.
  startup::StartupPresence presence = startup::announce_presence();

  // 7. to 9. Paths, logging, the panic report and the start lines.
  const paths::AppPaths paths = paths::AppPaths::resolve();
  logging::init_logging(paths);
  logging::install_panic_report();
  tavo_core::log::info(kLogTarget, "Tavo {} starting (data: {})", context::kVersion, paths.data_dir.string());
  if (variant_note) tavo_core::log::warn(kLogTarget, "{}", *variant_note);

  // 10. The presence outcome, kept for the set-up hook.
  startup::log_presence_outcome(presence);
  auto presence_slot = std::make_shared<startup::PresenceSlot>(std::move(presence));

  auto host = std::make_shared<startup::ShellHost>();
  auto rt = std::make_shared<runtime::Runtime>();
  std::weak_ptr<startup::ShellHost> weak_host = host;
  auto shortcuts = std::make_shared<tavo_shell::global_shortcut::GlobalShortcutPlugin>();
  surface::shortcut::GlobalToggleShortcut::Options toggle;
  toggle.facility = std::make_shared<startup::ShellShortcutFacility>(shortcuts, host);
  toggle.on_key = [weak_host](bool pressed) {
    if (auto h = weak_host.lock()) on_toggle_shortcut(h->surface(), pressed);
  };
  toggle.probe_build = variant::is_probe();
  // The state's language as it is now: the shortcut's texts follow a change of language.
  toggle.language = [weak_host] {
    auto h = weak_host.lock();
    auto state = h ? h->registered_state() : nullptr;
    return state ? state->ui_language() : std::string("en");
  };
  // The entry starts the running program itself, whatever path it was started by.
  std::shared_ptr<const tavo_shell::autostart::Autostart> autostart;
  if (!variant::is_probe()) {
    auto executable = zarvo_graph::app_registry::registration_executable();
    autostart = std::make_shared<tavo_shell::autostart::Autostart>(
        tavo_shell::desktop_entry::user_autostart_dir(), ctx.config.executable_name, ctx.config.display_name,
        executable ? *executable : std::filesystem::path(args.empty() ? "tavo" : args.front()),
        std::vector<std::string>{"--background"});
  }
  auto autostart_facility = surface::shell_autostart(autostart);
  if (!parts.settings_effects) {
    parts.settings_effects = orchestrator::settings::program_settings_effects(
        {autostart_facility, ctx.config.executable_name, std::weak_ptr<shell::ShellControl>(host),
         orchestrator::settings::service_statusline_integration()});
  }
  const SurfaceDeps deps{std::make_shared<surface::shortcut::GlobalToggleShortcut>(std::move(toggle)), rt, host,
                         parts.settings_effects, autostart_facility};
  commands::CommandEnv env{host, rt, deps.shortcut, parts.settings_effects};
  env.meetings = orchestrator::suite_meeting_matcher();
  if (parts.nudges) {
    parts.nudges->connect(rt, host);
    env.nudge_actions = parts.nudges;
  }
  env.export_dialogs = std::make_shared<startup::ShellExportDialogs>(weak_host);
  env.backup_dialogs = std::make_shared<startup::ShellBackupDialogs>(std::weak_ptr<shell::ShellControl>(host));
  auto surfaces = std::make_shared<startup::Surfaces>();
  surfaces->small_windows_slot = std::make_shared<surface::SmallWindowsSlot>();
  surfaces->settings_effects = parts.settings_effects;
  surfaces->nudge_actions = env.nudge_actions;
  env.small_windows = surfaces->small_windows_slot;
  // A release on the pill toggles the panel; the press has no event in the surfaces' interface.
  surfaces->mini_pointer = [weak_host](bool down) {
    auto h = weak_host.lock();
    auto surface = h ? h->surface() : nullptr;
    if (down || !surface) return;
    surface::PanelEvent toggle;
    toggle.kind = surface::PanelEvent::Kind::Toggle;
    toggle.reason = surface::ShowReason::MiniTimer;
    surface->dispatch_panel(toggle);
  };

  // The in-app updater, with the orchestrator's once-only stop as the hook before the hand-over.
  const auto updater_seam = services::updater::updater_test_seam(automation);
  auto updater_config = services::updater::with_test_section(ctx.config, updater_seam);
  if (!updater_config) {
    tavo_core::log::error(kLogTarget, "updater: test section not used: {}", updater_config.error());
    updater_config = ctx.config;
  }
  auto updater = services::updater::make_in_app_updater(
      {&*updater_config, variant::is_probe() ? variant::BuildVariant::probe : variant::BuildVariant::normal, args,
       updater_seam, [weak_host] {
         if (auto h = weak_host.lock()) teardown::stop_orchestrator_step(*h);
       }});

  // 12. The plugins, in their order.
  tavo_shell::Builder builder;
  builder.application(ctx.config.display_name, ctx.config.bundle_identifier, ctx.config.version)
      .automation_requested(automation)
      .assets(ctx.assets)
      .website_data(paths.web_data_dir(), paths.web_cache_dir())
      .access(std::make_shared<context::TableAccess>(ctx.access))
      .dispatcher(std::make_shared<commands::InvokeDispatcher>(env));
  if (ctx.default_window_icon) builder.default_window_icon(*ctx.default_window_icon);
  startup::register_plugins(builder, startup::PluginInputs{&ctx, &args, parts, host, shortcuts, surfaces, rt, autostart, updater});

  // 13. The callbacks.
  startup::SetupInputs setup{paths, parts, host, deps, presence_slot, surfaces, automation, updater};
  builder.setup([setup](tavo_shell::App& app) -> tavo_core::Result<void, std::string> {
    setup.host->attach(app.main_thread());
    auto done = startup::setup_app(app, setup);
    if (!done) return tavo_core::err("Failed to setup app: " + done.error());
    return {};
  });
  builder.on_run_event([](tavo_shell::App&, tavo_shell::RunEvent& event) { on_run_event(event); });
  builder.on_window_event([surfaces](tavo_shell::App& app, tavo_shell::WindowEvent& event) {
    surface::on_surface_window_event(app, event, surfaces->surface.get(), surfaces->small_windows.get());
    orchestrator::windows::close_main_requested(app, event);
    if (surfaces->windows) surfaces->windows->on_window_event(app, event);
  });

  // 14. and 15. Build and run the loop.
  auto code = builder.run(tavo_shell::StartInfo{args, working_dir});
  if (!code) startup::fatal_error("error while building Tavo: " + code.error());
  orchestrator::quit::end_quit_threads();
  std::fflush(nullptr);
  // Service threads may still hold the state; the process ends here, as the shell's loop
  // would end it. The shell's handle refuses whatever they still post.
  std::_Exit(code.value());
}

}  // namespace tavo_app
