#include "startup/plugins.hpp"

#include "startup/desktop_surface.hpp"
#include "tavo_app/orchestrator/quit.hpp"
#include "tavo_app/process/paths.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/main/open_main.hpp"
#include "tavo_app/startup/second_instance.hpp"
#include "tavo_app/updater/in_app_updater.hpp"
#include "tavo_app/updater/plugin.hpp"
#include "tavo_app/windows/plugin.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/plugins/autostart.hpp"
#include "tavo_shell/plugins/clipboard.hpp"
#include "tavo_shell/plugins/deep_link.hpp"
#include "tavo_shell/plugins/dialog.hpp"
#include "tavo_shell/plugins/global_shortcut.hpp"
#include "tavo_shell/plugins/notification.hpp"
#include "tavo_shell/plugins/opener.hpp"
#include "tavo_shell/plugins/single_instance.hpp"

namespace tavo_app::startup {

namespace {

// A second start without arguments brings the application forward: the main window at today's
// page. The opener waits for the window work, so it runs off the main thread.
void bring_forward(const std::weak_ptr<ShellHost>& weak_host, const std::weak_ptr<runtime::Runtime>& weak_runtime) {
  auto rt = weak_runtime.lock();
  if (!rt) return;
  rt->spawn([weak_host] {
    auto host = weak_host.lock();
    if (!host) return;
    if (auto opened = surface::open_main_route(*host, surface::main::MainRoute{}); !opened) {
      tavo_core::log::warn(kSurfaceLogTarget, "second instance: main window not opened: {}", opened.error());
      return;
    }
    tavo_core::log::info(kSurfaceLogTarget, "second instance: main window brought forward");
  });
}

}  // namespace

void register_plugins(tavo_shell::Builder& builder, const PluginInputs& inputs) {
  const context::AppContext& ctx = *inputs.context;
  const StartupParts parts = inputs.parts;
  std::weak_ptr<ShellHost> weak_host = inputs.host;

  std::weak_ptr<runtime::Runtime> weak_runtime = inputs.runtime;
  builder.plugin(std::make_shared<tavo_shell::single_instance::SingleInstancePlugin>(
      ctx.config.bundle_identifier,
      [parts, weak_host, weak_runtime, surfaces = inputs.surfaces](
          tavo_shell::App& app, const tavo_shell::single_instance::Handover& handover) {
        auto links = app.plugin<tavo_shell::deep_link::DeepLinkPlugin>();
        surface::on_second_instance(
            handover.args,
            [&](const std::vector<std::string>& a) { return links && links->handle_arguments(app, a); },
            [&](const std::vector<std::string>& a, bool links_taken) {
              if (surfaces->surface) {
                surfaces->surface->apply_launch_args(a, links_taken);
              } else if (links_taken) {
                return;
              } else if (parts.handle_launch_args) {
                parts.handle_launch_args(app, a);
              } else if (a.size() <= 1) {
                bring_forward(weak_host, weak_runtime);
              }
            });
      }));
  // Nothing is kept before the state exists.
  builder.plugin(window_geometry::plugin(
      "main", 940, 600,
      [weak_host]() -> std::optional<std::filesystem::path> {
        auto h = weak_host.lock();
        auto state = h ? h->registered_state() : nullptr;
        if (!state) return std::nullopt;
        return state->paths().config_dir;
      },
      [] { return true; }));

  builder.plugin(std::make_shared<orchestrator::quit::QuitPlugin>(inputs.host));

  auto handle_url = [weak_host, parts](const std::string& url) {
    auto h = weak_host.lock();
    auto state = h ? h->registered_state() : nullptr;
    if (!state || !parts.handle_url) {
      tavo_core::log::info(kSurfaceLogTarget, "link not handled yet: {}", url);
      return;
    }
    parts.handle_url(state, url);
  };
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
  if (inputs.autostart) {
    builder.plugin(std::make_shared<tavo_shell::autostart::AutostartPlugin>(*inputs.autostart));
  }
  if (inputs.updater && inputs.updater->state) {
    builder.plugin(std::make_shared<services::updater::UpdaterPlugin>(inputs.updater, inputs.runtime));
  } else {
    tavo_core::log::info(kLogTarget,
                         "in-app updater not enabled (no plugins.updater pubkey/endpoints, or a probe build) — disabled");
  }
  builder.plugin(inputs.shortcuts);
  builder.plugin(std::make_shared<SurfacePlugin>(inputs.surfaces));
}

}  // namespace tavo_app::startup
