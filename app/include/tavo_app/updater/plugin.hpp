#pragma once
// The shell plugin "updater": registered only where the configuration sets up an updater and
// the build is not the probe one, it holds the plugin's state (through the in-app updater) and
// answers the operations of the group "updater" (check, download, install,
// download_and_install), which the application's access table grants to no window. Between
// the calls the found updates and the verified package bytes are kept per web view under u32
// resource ids; download progress goes to the page's channel, in order.
//
// Threads: the shell calls handle on the main thread; the operations run on the runtime's
// blocking pool and answer from there. The resource table has its own lock.

#include <memory>
#include <string_view>

#include "tavo_shell/plugin.hpp"

namespace tavo_app::runtime {
class Runtime;
}

namespace tavo_app::services::updater {

struct InAppUpdater;

class UpdaterPlugin : public tavo_shell::Plugin {
 public:
  UpdaterPlugin(std::shared_ptr<const InAppUpdater> updater, std::weak_ptr<runtime::Runtime> runtime);
  ~UpdaterPlugin() override;

  std::string_view name() const override { return "updater"; }
  std::string_view command_group() const override { return "updater"; }
  void handle(tavo_shell::App& app, const tavo_shell::ShellCall& call, tavo_shell::ReplyPtr reply) override;

  const InAppUpdater& updater() const { return *updater_; }

  struct Resources;

 private:
  std::shared_ptr<const InAppUpdater> updater_;
  std::weak_ptr<runtime::Runtime> runtime_;
  std::shared_ptr<Resources> resources_;
};

}  // namespace tavo_app::services::updater
