#pragma once
// Builds the application and runs its event loop on the calling (main) thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "tavo_core/result.hpp"
#include "tavo_shell/access.hpp"
#include "tavo_shell/app.hpp"
#include "tavo_shell/assets.hpp"
#include "tavo_shell/dispatch.hpp"
#include "tavo_shell/icon.hpp"
#include "tavo_shell/plugin.hpp"

namespace tavo_shell {

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  // The name (also the browser name that a WebDriver session asks for), the identifier and
  // the version ("major.minor.patch") the application reports.
  Builder& application(std::string name, std::string identifier, std::string version);
  // Plugins run their hooks in the order they were added.
  Builder& plugin(std::shared_ptr<Plugin> plugin);
  Builder& assets(std::shared_ptr<const AssetProvider> provider);
  Builder& access(std::shared_ptr<const AccessControl> access);
  Builder& dispatcher(std::shared_ptr<Dispatcher> dispatcher);
  // Runs on the main thread once the toolkit and the plugins are set up, before the loop.
  // A failure ends the run with exit code 1 after logging the text.
  Builder& setup(std::function<tavo_core::Result<void, std::string>(App&)> hook);
  Builder& on_run_event(std::function<void(App&, RunEvent&)> handler);
  Builder& on_window_event(std::function<void(App&, WindowEvent&)> handler);
  // The folders where the web views keep their website data (local storage, cookies, ...) and
  // their cache; both belong inside the application's own folders. Without them the views
  // keep nothing on disk.
  Builder& website_data(std::filesystem::path data_dir, std::filesystem::path cache_dir);
  // Lets WebDriver drive the web views when the build allows it and the arguments ask for
  // it (see automation.hpp); decided before any web view exists.
  Builder& automation_requested(bool requested);
  // The icon of every window that sets none of its own; an image of the wrong size for its
  // pixels is ignored.
  Builder& default_window_icon(RgbaImage icon);

  // Runs everything and returns the exit code; the arguments are the process's own. Fails
  // with a text when the toolkit cannot start (no display) or the set-up hook fails.
  tavo_core::Result<int, std::string> run(StartInfo start);

 private:
  struct Config;
  std::unique_ptr<Config> config_;
};

}  // namespace tavo_shell
