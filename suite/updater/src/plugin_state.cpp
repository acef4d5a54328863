#include "norr_plugin_updater/plugin_state.hpp"

namespace norr_plugin_updater {

UpdaterState set_up_state(Config config, const UpdaterPluginBuilder& builder) {
  if (builder.pubkey) config.pubkey = *builder.pubkey;
  if (config.windows) {
    auto& args = config.windows->installer_args;
    args.insert(args.end(), builder.installer_args.begin(), builder.installer_args.end());
  }
  return UpdaterState{builder.headers, std::move(config), builder.target, builder.version_comparator};
}

bool downgrade_comparator(const tavo_core::SemVer& current, const RemoteRelease& release) {
  return !(current == release.version);
}

UpdaterBuilder updater_builder(const UpdaterState& state, const AppFacts& app) {
  UpdaterBuilder builder;
  builder.app_name = app.name;
  builder.current_version = app.version;
  builder.config = state.config;
  if (state.config.windows) builder.installer_args = state.config.windows->installer_args;
  builder.headers = state.headers;
  builder.target = state.target;
  builder.relaunch_args = app.arguments;
  builder.pass_relaunch_args = true;
  builder.bundle_type = app.bundle_type;
  builder.ca_file = app.ca_file;
  if (state.version_comparator) {
    builder.version_comparator = state.version_comparator;
  } else if (state.config.allow_downgrades) {
    builder.version_comparator = std::make_shared<const VersionComparator>(downgrade_comparator);
  }
  if (app.clean_up_before_exit) builder.on_before_exit = std::make_shared<const std::function<void()>>(app.clean_up_before_exit);
  return builder;
}

}  // namespace norr_plugin_updater
