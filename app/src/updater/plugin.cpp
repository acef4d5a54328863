#include "tavo_app/updater/plugin.hpp"

#include "tavo_app/updater/in_app_updater.hpp"

namespace tavo_app::services::updater {

struct UpdaterPlugin::Resources {};

UpdaterPlugin::UpdaterPlugin(std::shared_ptr<const InAppUpdater> updater, std::weak_ptr<runtime::Runtime> runtime)
    : updater_(std::move(updater)), runtime_(std::move(runtime)), resources_(std::make_shared<Resources>()) {}

UpdaterPlugin::~UpdaterPlugin() = default;

void UpdaterPlugin::handle(tavo_shell::App& app, const tavo_shell::ShellCall& call, tavo_shell::ReplyPtr reply) {
  Plugin::handle(app, call, std::move(reply));
}

}  // namespace tavo_app::services::updater
