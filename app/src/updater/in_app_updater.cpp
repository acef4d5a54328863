#include "tavo_app/updater/in_app_updater.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>

#include "tavo_app/process/build_record.hpp"
#include "tavo_app/updater/read_config.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/automation.hpp"

namespace tavo_app::services::updater {

namespace {

constexpr std::string_view kLogTarget = "tavo_app::services::updater::in_app";

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

UpdaterTestSeam updater_test_seam(bool automation) {
  if (!automation || !tavo_shell::build_allows_automation()) return {};
  UpdaterTestSeam seam{env("TAVO_TEST_UPDATER"), env("TAVO_TEST_BUNDLE_TYPE"), env("TAVO_TEST_CA_FILE")};
  if (seam.section_file) tavo_core::log::warn(kLogTarget, "updater: test section {} (automation)", *seam.section_file);
  if (seam.bundle_type) tavo_core::log::warn(kLogTarget, "updater: test bundle type {} (automation)", *seam.bundle_type);
  if (seam.ca_file) tavo_core::log::warn(kLogTarget, "updater: test CA {} (automation)", *seam.ca_file);
  return seam;
}

tavo_core::Result<context::ContextConfig, std::string> with_test_section(const context::ContextConfig& config,
                                                                         const UpdaterTestSeam& seam) {
  if (!seam.section_file) return config;
  auto text = tavo_core::file_io::read_file(*seam.section_file);
  if (!text) return tavo_core::err(text.error().message());
  auto section = nlohmann::json::parse(*text, nullptr, false);
  if (section.is_discarded()) return tavo_core::err(std::string("the test updater section is no JSON"));
  std::map<std::string, nlohmann::json, std::less<>> entries;
  for (const auto& name : config.plugin_settings.names()) entries[name] = *config.plugin_settings.find(name);
  entries["updater"] = std::move(section);
  context::ContextConfig replaced = config;
  replaced.plugin_settings = context::PluginSettings::from(std::move(entries));
  return replaced;
}

std::shared_ptr<InAppUpdater> make_in_app_updater(const InAppUpdaterInputs& inputs) {
  namespace npu = norr_plugin_updater;
  auto updater = std::make_shared<InAppUpdater>();
  const auto bundle = npu::bundle_type_from_text(inputs.seam.bundle_type.value_or(std::string(context::bundle_type_record())));
  updater->app.name = inputs.config->display_name;
  if (auto version = tavo_core::SemVer::parse(inputs.config->version)) updater->app.version = *version;
  updater->app.arguments = inputs.arguments;
  updater->app.bundle_type = bundle;
  updater->app.clean_up_before_exit = inputs.teardown;
  if (inputs.seam.ca_file) updater->app.ca_file = *inputs.seam.ca_file;
  updater->teardown = inputs.teardown;
  updater->channel = availability(*inputs.config, bundle, inputs.variant);
  if (inputs.variant == variant::BuildVariant::probe || !tavo_app::updater::read_config(*inputs.config)) return updater;
  auto config = npu::decode_config(*inputs.config->plugin_settings.find("updater"));
  if (!config) {
    tavo_core::log::error(kLogTarget, "updater section not usable: {}", config.error());
    if (updater->channel == UpdateChannel::in_app) updater->channel = UpdateChannel::not_configured;
    return updater;
  }
  // This application registers the plugin with none of the registration settings.
  updater->state = std::make_shared<const npu::UpdaterState>(npu::set_up_state(std::move(*config), {}));
  return updater;
}

snapshot::UpdateFacts update_facts(const InAppUpdater* updater) {
  if (updater == nullptr) return snapshot::UpdateFacts{};
  return snapshot_state(updater->channel, updater->available);
}

}  // namespace tavo_app::services::updater
