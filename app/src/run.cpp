#include "tavo_app/run.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "tavo_app/commands/dispatch.hpp"
#include "tavo_app/context/app_context.hpp"
#include "tavo_app/demo.hpp"
#include "tavo_app/lifecycle/flags.hpp"
#include "tavo_app/logging.hpp"
#include "tavo_app/orchestrator/quit.hpp"
#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_app/paths.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/settings/ui_language.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/spike.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/surface/shortcut.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_app/text/translate.hpp"
#include "tavo_app/updater/read_config.hpp"
#include "tavo_app/variant.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/automation.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_shell/plugins/autostart.hpp"
#include "tavo_shell/plugins/clipboard.hpp"
#include "tavo_shell/plugins/deep_link.hpp"
#include "tavo_shell/plugins/desktop_entry.hpp"
#include "tavo_shell/plugins/dialog.hpp"
#include "tavo_shell/plugins/global_shortcut.hpp"
#include "tavo_shell/plugins/notification.hpp"
#include "tavo_shell/plugins/opener.hpp"
#include "tavo_shell/plugins/single_instance.hpp"
#include "tavo_shell/plugins/window_geometry.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/core_store/container.hpp"

namespace tavo_app {
namespace {

// The outcome of announcing the presence in the suite, kept from the start-up sequence to
// the set-up hook.
struct Announced {
  std::shared_ptr<zarvo_graph::app_registry::AppPresence> presence;
};
struct HeldElsewhere {};
struct NotAnnounced {
  std::string error;
};
using StartupPresence = std::variant<Announced, HeldElsewhere, NotAnnounced>;

std::mutex& presence_mutex() {
  static std::mutex m;
  return m;
}
std::optional<StartupPresence>& presence_slot() {
  static std::optional<StartupPresence> slot;
  return slot;
}

StartupPresence announce_presence() {
  auto container = zarvo_graph::core_store::container_dir();
  if (!container) return NotAnnounced{container.error().message()};
  auto executable = zarvo_graph::app_registry::registration_executable();
  if (!executable) return NotAnnounced{"I/O error: " + executable.error().message()};
  zarvo_graph::app_registry::AppRegistry registry(container.value());
  auto presence = registry.register_app(zarvo_graph::SuiteApp::Tavo, executable.value(),
                                        std::string(context::kVersion));
  if (presence) return Announced{std::make_shared<zarvo_graph::app_registry::AppPresence>(std::move(presence).value())};
  if (presence.error().kind() == zarvo_graph::GraphError::Kind::LockTimeout) return HeldElsewhere{};
  return NotAnnounced{presence.error().message()};
}

// The shell as the application state, the commands and the quit paths see it.
class ShellHost final : public shell::AppHandle, public shell::ShellControl {
 public:
  void attach(tavo_shell::App* app) { app_.store(app); }
  void register_state(std::shared_ptr<state::AppState> state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
  }
  void set_surface(std::shared_ptr<surface::Surface> surface) {
    std::lock_guard lock(mutex_);
    surface_ = std::move(surface);
  }

  tavo_core::Result<void, std::string> emit_to_all(std::string_view event,
                                                   const nlohmann::ordered_json& payload) override {
    auto* app = app_.load();
    if (!app) return tavo_core::err(std::string("the shell is not running"));
    app->emit(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return {};
  }
  tavo_core::Result<void, std::string> emit_text_to_all(std::string_view event, std::string payload) override {
    auto* app = app_.load();
    if (!app) return tavo_core::err(std::string("the shell is not running"));
    app->emit(event, std::move(payload));
    return {};
  }
  std::shared_ptr<surface::Surface> surface() const override {
    std::lock_guard lock(mutex_);
    return surface_;
  }
  std::shared_ptr<state::AppState> registered_state() const override {
    std::lock_guard lock(mutex_);
    return state_;
  }
  void request_exit(int code) override {
    if (auto* app = app_.load()) app->request_exit(code);
  }
  // Runs the work on the main thread and waits for it; false when the shell is not running
  // or did not get to it in time.
  bool on_main(std::function<void(tavo_shell::App&)> work) {
    auto* app = app_.load();
    if (!app) return false;
    // The work is copied: a wait that gives up must not leave it pointing into this frame.
    return app->run_on_main([work = std::move(work), app] { work(*app); }, std::chrono::seconds(5));
  }

 private:
  std::atomic<tavo_shell::App*> app_{nullptr};
  mutable std::mutex mutex_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<surface::Surface> surface_;
};

// The shell's global-shortcut plugin as the toggle shortcut sees it: its grabs happen on
// the main thread, whichever thread asks.
class ShellShortcutFacility final : public surface::shortcut::ShortcutFacility {
 public:
  ShellShortcutFacility(std::shared_ptr<tavo_shell::global_shortcut::GlobalShortcutPlugin> plugin,
                        std::shared_ptr<ShellHost> host)
      : plugin_(std::move(plugin)), host_(std::move(host)) {}

  bool can_grab_keys() const override { return plugin_->available(); }
  tavo_core::Result<void, std::string> parse(const std::string& accelerator) const override {
    return plugin_->parse(accelerator);
  }
  tavo_core::Result<void, std::string> register_shortcut(const std::string& accelerator,
                                                         std::function<void(bool)> handler) override {
    return on_main([plugin = plugin_, accelerator, handler] {
      return plugin->register_shortcut(
          accelerator, [handler](tavo_shell::App&, const std::string&, tavo_shell::global_shortcut::KeyState state) {
            handler(state == tavo_shell::global_shortcut::KeyState::pressed);
          });
    });
  }
  tavo_core::Result<void, std::string> unregister(const std::string& accelerator) override {
    return on_main([plugin = plugin_, accelerator] { return plugin->unregister(accelerator); });
  }

 private:
  using Outcome = tavo_core::Result<void, std::string>;

  // The grab on the main thread; the outcome is shared, so that work done after the wait
  // gave up writes into something that still exists.
  Outcome on_main(std::function<Outcome()> work) {
    auto done = std::make_shared<std::optional<Outcome>>();
    const bool ran = host_->on_main([done, work = std::move(work)](tavo_shell::App&) { *done = work(); });
    if (!ran || !*done) return tavo_core::err(std::string("the shell did not answer"));
    return **done;
  }

  std::shared_ptr<tavo_shell::global_shortcut::GlobalShortcutPlugin> plugin_;
  std::shared_ptr<ShellHost> host_;
};

[[noreturn]] void fatal(const std::string& text, int code) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(code);
}

// The failure path of the set-up hook: the error dialog, then the exit with code 1.
void show_startup_failure(tavo_shell::App& app, const paths::AppPaths& paths, const state::LoadFailure& failure) {
  tavo_core::log::error(kLogTarget, "startup failed, Tavo will quit: {}", failure.text);
  lifecycle::flags().startup_failed.exchange(true);
  const StartupFailureTexts texts = startup_failure_texts(paths, failure);
  tavo_shell::dialog::MessageDialog dialog;
  dialog.title = texts.title;
  dialog.message = texts.message;
  dialog.ok_label = texts.button;
  dialog.kind = tavo_shell::dialog::MessageKind::error;
  tavo_shell::dialog::message(app, dialog, [&app](bool) { app.request_exit(1); });
}

tavo_core::Result<void, std::string> setup_app(tavo_shell::App& app, const paths::AppPaths& paths,
                                               const StartupParts& parts, const std::shared_ptr<ShellHost>& host,
                                               const SurfaceDeps& deps) {
  std::optional<StartupPresence> presence;
  {
    std::lock_guard lock(presence_mutex());
    presence.swap(presence_slot());
  }
  if (presence && std::holds_alternative<HeldElsewhere>(*presence)) {
    tavo_core::log::warn(kLogTarget, "another Tavo instance is running — exiting");
    std::fflush(nullptr);
    std::_Exit(0);
  }

  state::Host state_host{host, parts.snapshots, parts.alerts, state::system_clock()};
  state::LoadOptions options;
  options.probe_build = variant::is_probe();
  options.providers.probe_build = options.probe_build;
  auto loaded = state::AppState::load_with_failure(state_host, paths, std::move(options));
  if (!loaded) {
    show_startup_failure(app, paths, loaded.error());
    return {};
  }
  auto state = std::move(loaded).value();
  spike::apply_test_build_defaults(*state);
  host->register_state(state);

  const bool announced = presence && std::holds_alternative<Announced>(*presence);
  state::AppState::start_publisher(state);
  if (parts.start_services) parts.start_services(state, announced);
  // The surfaces take the presence over; the start-up lock ends here.
  presence.reset();

  if (parts.surface_setup) {
    auto surface = parts.surface_setup(app, state, deps);
    if (!surface) return tavo_core::err(surface.error());
    host->set_surface(std::move(surface).value());
  }
  if (parts.start_workers) parts.start_workers(state);
  if (parts.start_updater) parts.start_updater(state);
  orchestrator::quit::listen_for_session_end(host);
  state->request_snapshot(false);
  return {};
}

}  // namespace

void on_second_instance(const std::vector<std::string>& args,
                        const std::function<bool(const std::vector<std::string>&)>& take_link,
                        const std::function<void(const std::vector<std::string>&)>& handle_launch_args) {
  const bool link_taken = take_link && take_link(args);
  if (lifecycle::flags().startup_failed.load()) return;
  tavo_core::log::info(kSurfaceLogTarget, "second instance: {} argument(s)", args.empty() ? 0 : args.size() - 1);
  // The deep-link path took the only argument: handing it on as well would act on the
  // same link twice (two timers for one timer/start link).
  if (link_taken) return;
  if (handle_launch_args) handle_launch_args(args);
}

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
  std::optional<tavo_core::Result<context::AppContext, std::string>> made;
  {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
    struct Job {
      std::optional<tavo_core::Result<context::AppContext, std::string>>* out;
      std::shared_ptr<const tavo_shell::AssetProvider> assets;
    } job{&made, parts.assets};
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
          auto* j = static_cast<Job*>(p);
          ::pthread_setname_np(::pthread_self(), "tavo-context");
          j->out->emplace(context::generate_context(j->assets));
          return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) fatal("unable to create thread with 8MiB stack", 101);
    pthread_join(thread, nullptr);
  }
  if (!made || !*made) {
    fatal("Tavo: creating the generated context failed: " + (made ? made->error() : std::string("no result")), 101);
  }
  context::AppContext ctx = std::move(*made).value();

  // 2. to 5. Identifier, variant and demo switch.
  if (auto refusal = variant::spike_identifier_refusal(ctx.config.bundle_identifier, variant::spike_build())) {
    fatal(*refusal, 1);
  }
  const std::optional<std::string> variant_note = variant::init_variant(ctx.config.bundle_identifier);
  demo::apply_demo_mode();

  // 6. The suite presence, before logging exists.
  StartupPresence presence = announce_presence();

  // 7. to 9. Paths, logging, the panic report and the start lines.
  const paths::AppPaths paths = paths::AppPaths::resolve();
  logging::init_logging(paths);
  logging::install_panic_report();
  tavo_core::log::info(kLogTarget, "Tavo 0.19.2 starting (data: {})", paths.data_dir.string());
  if (variant_note) tavo_core::log::warn(kLogTarget, "{}", *variant_note);

  // 10. The presence outcome.
  if (std::holds_alternative<Announced>(presence)) {
    tavo_core::log::info(kLogTarget, "zarvo presence announced");
  } else if (std::holds_alternative<HeldElsewhere>(presence)) {
    tavo_core::log::warn(kLogTarget, "another Tavo instance holds the zarvo presence — handing over");
  } else {
    tavo_core::log::warn(kLogTarget, "zarvo presence not announced: {}", std::get<NotAnnounced>(presence).error);
  }
  {
    std::lock_guard lock(presence_mutex());
    presence_slot() = std::move(presence);
  }

  auto host = std::make_shared<ShellHost>();
  auto rt = std::make_shared<runtime::Runtime>();
  std::weak_ptr<ShellHost> weak_host = host;
  auto shortcuts = std::make_shared<tavo_shell::global_shortcut::GlobalShortcutPlugin>();
  surface::shortcut::GlobalToggleShortcut::Options toggle;
  toggle.facility = std::make_shared<ShellShortcutFacility>(shortcuts, host);
  toggle.on_key = [weak_host](bool pressed) {
    if (auto h = weak_host.lock()) on_toggle_shortcut(h->surface(), pressed);
  };
  toggle.probe_build = variant::is_probe();
  toggle.language = [] { return std::string(text::flagged_ui_language()); };
  const SurfaceDeps deps{std::make_shared<surface::shortcut::GlobalToggleShortcut>(std::move(toggle)), rt};
  commands::CommandEnv env{host, rt, deps.shortcut, parts.settings_effects};

  // 12. The plugins, in their order.
  tavo_shell::Builder builder;
  builder.application(ctx.config.display_name, ctx.config.bundle_identifier, ctx.config.version)
      .automation_requested(automation)
      .assets(ctx.assets)
      .access(std::make_shared<context::TableAccess>(ctx.access))
      .dispatcher(std::make_shared<commands::InvokeDispatcher>(env));

  auto handle_url = [weak_host, parts](const std::string& url) {
    auto h = weak_host.lock();
    auto state = h ? h->registered_state() : nullptr;
    if (!state || !parts.handle_url) {
      tavo_core::log::info(kSurfaceLogTarget, "link not handled yet: {}", url);
      return;
    }
    parts.handle_url(state, url);
  };
  builder.plugin(std::make_shared<tavo_shell::single_instance::SingleInstancePlugin>(
      ctx.config.bundle_identifier, [parts](tavo_shell::App& app, const tavo_shell::single_instance::Handover& handover) {
        auto links = app.plugin<tavo_shell::deep_link::DeepLinkPlugin>();
        on_second_instance(
            handover.args,
            [&](const std::vector<std::string>& a) { return links && links->handle_arguments(app, a); },
            [&](const std::vector<std::string>& a) {
              if (parts.handle_launch_args) parts.handle_launch_args(app, a);
            });
      }));
  builder.plugin(std::make_shared<orchestrator::quit::QuitPlugin>(host));
  tavo_shell::window_geometry::Options geometry;
  geometry.plugin_name = "zarvo-window-geometry";
  geometry.label = "main";
  geometry.min_size = tavo_shell::Size{940, 600};
  geometry.log_target = "tavo_app::window_geometry";
  // Nothing is kept before the state exists, nor while no store is wired in.
  geometry.store = [weak_host, parts]() -> std::shared_ptr<tavo_shell::window_geometry::GeometryStore> {
    auto h = weak_host.lock();
    auto state = h ? h->registered_state() : nullptr;
    return state && parts.geometry_store ? parts.geometry_store(state) : nullptr;
  };
  builder.plugin(std::make_shared<tavo_shell::window_geometry::WindowGeometryPlugin>(std::move(geometry)));
  builder.plugin(std::make_shared<tavo_shell::deep_link::DeepLinkPlugin>(
      std::vector<std::string>{"tavo"}, [handle_url](tavo_shell::App&, const std::vector<std::string>& urls) {
        for (const auto& url : urls) handle_url(url);
      }));
  builder.plugin(std::make_shared<tavo_shell::notification::NotificationPlugin>(ctx.config.display_name));
  builder.plugin(std::make_shared<tavo_shell::dialog::DialogPlugin>());
  if (auto opener = tavo_shell::opener::Opener::create(ctx.access->opener_url_patterns())) {
    builder.plugin(std::make_shared<tavo_shell::opener::OpenerPlugin>(std::move(opener).value()));
  } else {
    tavo_core::log::warn(kLogTarget, "opener not available: {}", opener.error());
  }
  builder.plugin(std::make_shared<tavo_shell::clipboard::ClipboardPlugin>());
  if (!variant::is_probe()) {
    builder.plugin(std::make_shared<tavo_shell::autostart::AutostartPlugin>(tavo_shell::autostart::Autostart(
        tavo_shell::desktop_entry::user_autostart_dir(), ctx.config.executable_name, ctx.config.display_name,
        args.empty() ? std::string("tavo") : args.front(), {"--background"})));
  }
  tavo_core::log::info(kLogTarget,
                       "in-app updater not enabled (no plugins.updater pubkey/endpoints, or a probe build) — disabled");
  builder.plugin(shortcuts);

  // 13. The callbacks.
  builder.setup([paths, parts, host, deps](tavo_shell::App& app) -> tavo_core::Result<void, std::string> {
    host->attach(&app);
    auto done = setup_app(app, paths, parts, host, deps);
    if (!done) return tavo_core::err("Failed to setup app: " + done.error());
    return {};
  });
  builder.on_run_event([](tavo_shell::App&, tavo_shell::RunEvent& event) { on_run_event(event); });
  builder.on_window_event([parts](tavo_shell::App& app, tavo_shell::WindowEvent& event) {
    if (parts.surface_window_event) parts.surface_window_event(app, event);
  });

  // 14. and 15. Build and run the loop.
  auto code = builder.run(tavo_shell::StartInfo{args, working_dir});
  host->attach(nullptr);
  if (!code) {
    tavo_core::log::error(kLogTarget, "error while building Tavo: {}", code.error());
    std::fflush(nullptr);
    std::_Exit(101);
  }
  std::fflush(nullptr);
  // Detached service threads may still hold the state; the process ends here, as the
  // shell's loop would end it.
  std::_Exit(code.value());
}

}  // namespace tavo_app
