#include "tavo_shell/builder.hpp"

#include <fmt/format.h>

#include "app_impl.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/automation.hpp"

namespace tavo_shell {

struct Builder::Config {
  std::string name = "app";
  std::string identifier = "app";
  std::string version = "0.0.0";
  std::vector<std::shared_ptr<Plugin>> plugins;
  std::shared_ptr<const AssetProvider> assets;
  std::shared_ptr<const AccessControl> access;
  std::shared_ptr<Dispatcher> dispatcher;
  std::function<tavo_core::Result<void, std::string>(App&)> setup;
  std::function<void(App&, RunEvent&)> run_handler;
  std::function<void(App&, WindowEvent&)> window_handler;
  bool automation_requested = false;
  std::optional<std::pair<std::filesystem::path, std::filesystem::path>> website_data;
  std::optional<RgbaImage> default_icon;
};

Builder::Builder() : config_(std::make_unique<Config>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::application(std::string name, std::string identifier, std::string version) {
  config_->name = std::move(name);
  config_->identifier = std::move(identifier);
  config_->version = std::move(version);
  return *this;
}
Builder& Builder::plugin(std::shared_ptr<Plugin> plugin) {
  config_->plugins.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::assets(std::shared_ptr<const AssetProvider> provider) {
  config_->assets = std::move(provider);
  return *this;
}
Builder& Builder::access(std::shared_ptr<const AccessControl> access) {
  config_->access = std::move(access);
  return *this;
}
Builder& Builder::dispatcher(std::shared_ptr<Dispatcher> dispatcher) {
  config_->dispatcher = std::move(dispatcher);
  return *this;
}
Builder& Builder::setup(std::function<tavo_core::Result<void, std::string>(App&)> hook) {
  config_->setup = std::move(hook);
  return *this;
}
Builder& Builder::default_window_icon(RgbaImage icon) {
  config_->default_icon = std::move(icon);
  return *this;
}
Builder& Builder::on_run_event(std::function<void(App&, RunEvent&)> handler) {
  config_->run_handler = std::move(handler);
  return *this;
}
Builder& Builder::on_window_event(std::function<void(App&, WindowEvent&)> handler) {
  config_->window_handler = std::move(handler);
  return *this;
}
Builder& Builder::website_data(std::filesystem::path data_dir, std::filesystem::path cache_dir) {
  config_->website_data.emplace(std::move(data_dir), std::move(cache_dir));
  return *this;
}
Builder& Builder::automation_requested(bool requested) {
  config_->automation_requested = requested;
  return *this;
}

namespace {

void set_default_window_icon(const RgbaImage& icon) {
  const auto expected = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4;
  if (icon.width < 1 || icon.height < 1 || icon.pixels.size() != expected) {
    tavo_core::log::warn(kLogTarget, "default window icon ignored: {}x{} with {} bytes", icon.width, icon.height,
                         icon.pixels.size());
    return;
  }
  GBytes* bytes = g_bytes_new(icon.pixels.data(), icon.pixels.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
}

unsigned version_part(const std::string& version, int index) {
  unsigned parts[3] = {0, 0, 0};
  std::sscanf(version.c_str(), "%u.%u.%u", &parts[0], &parts[1], &parts[2]);
  return parts[index];
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  // The session drives the program's own first window; it never makes windows of its own.
  auto* impl = static_cast<App::Impl*>(data);
  for (const auto& label : impl->creation_order) {
    if (auto* w = impl->find(label)) return w->view;
  }
  return nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<App::Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, impl->name.c_str());
  webkit_application_info_set_version(info, version_part(impl->version, 0), version_part(impl->version, 1),
                                      version_part(impl->version, 2));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), impl);
  tavo_core::log::info(kLogTarget, "automation session started");
}

// WebKit's default folders are named after the program under the user's own data and cache
// folders, where the application's folder settings do not reach.
WebKitWebContext* new_web_context(const std::optional<std::pair<std::filesystem::path, std::filesystem::path>>& folders) {
  WebKitWebsiteDataManager* manager =
      folders ? webkit_website_data_manager_new("base-data-directory", folders->first.c_str(), "base-cache-directory",
                                                folders->second.c_str(), nullptr)
              : webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return context;
}

}  // namespace

tavo_core::Result<int, std::string> Builder::run(StartInfo start) {
  Config& c = *config_;
  const bool automation = c.automation_requested && build_allows_automation();
  // Before any thread exists: the environment is not safe to change later.
  scrub_inspector_environment(automation);

  App::Impl impl;
  impl.start = std::move(start);
  impl.main_thread = std::this_thread::get_id();
  impl.name = c.name;
  impl.identifier = c.identifier;
  impl.version = c.version;
  impl.automation = automation;
  impl.plugins = c.plugins;
  impl.assets = c.assets;
  impl.access = c.access;
  impl.dispatcher = c.dispatcher;
  impl.run_handler = c.run_handler;
  impl.window_handler = c.window_handler;

  for (const auto& plugin : impl.plugins) {
    if (auto code = plugin->on_start(impl.start)) return *code;
  }

  if (!gtk_init_check(nullptr, nullptr)) return tavo_core::err(std::string("cannot open the display"));
  g_set_prgname(impl.identifier.c_str());
  g_set_application_name(impl.name.c_str());
  if (c.default_icon) set_default_window_icon(*c.default_icon);

  impl.context = new_web_context(c.website_data);
  register_asset_scheme(impl);
  if (automation) {
    webkit_web_context_set_automation_allowed(impl.context, TRUE);
    g_signal_connect(impl.context, "automation-started", G_CALLBACK(on_automation_started), &impl);
  }
  impl.loop = g_main_loop_new(nullptr, FALSE);

  auto teardown = [&impl] {
    impl.loop_ended = true;
    close_main_thread(*impl.main_state);
    // Windows go without events: the loop and its handlers are done.
    for (auto& [label, w] : impl.windows) {
      g_signal_handlers_disconnect_matched(w->window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, w.get());
      g_signal_handlers_disconnect_matched(w->content, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, w.get());
      gtk_widget_destroy(w->window);
      g_object_unref(w->content);
    }
    impl.windows.clear();
    // Lets WebKit finish the views' teardown before the context goes.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_main_loop_unref(impl.loop);
    impl.loop = nullptr;
    g_object_unref(impl.context);
    impl.context = nullptr;
  };

  for (const auto& plugin : impl.plugins) plugin->on_setup(impl.app);
  if (c.setup) {
    auto result = c.setup(impl.app);
    if (!result) {
      teardown();
      return tavo_core::err(std::move(result).error());
    }
  }

  if (!impl.exit_code) {
    RunEvent ready{RunEventKind::ready};
    impl.dispatch_run_event(ready);
    g_main_loop_run(impl.loop);
  }
  impl.loop_ended = true;
  // Before the exit hooks and the teardown: from here other threads' work is refused rather
  // than run against windows and an application that are about to go.
  close_main_thread(*impl.main_state);
  RunEvent exit{RunEventKind::exit};
  exit.exit_code = impl.exit_code;
  for (const auto& plugin : impl.plugins) plugin->on_run_event(impl.app, exit);
  if (impl.run_handler) impl.run_handler(impl.app, exit);
  const int code = impl.exit_code.value_or(0);
  teardown();
  return code;
}

}  // namespace tavo_shell
