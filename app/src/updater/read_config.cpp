#include "tavo_app/updater/read_config.hpp"

#include <nlohmann/json.hpp>

namespace tavo_app::updater {

bool read_config(const context::ContextConfig& config) {
  const nlohmann::json* entry = config.plugin_settings.find("updater");
  if (!entry || !entry->is_object()) return false;
  auto pubkey = entry->find("pubkey");
  auto endpoints = entry->find("endpoints");
  if (pubkey == entry->end() || !pubkey->is_string()) return false;
  if (endpoints == entry->end() || !endpoints->is_array() || endpoints->empty()) return false;
  const auto& key = pubkey->get_ref<const std::string&>();
  return key.find_first_not_of(" \t\n\r\f\v") != std::string::npos;
}

}  // namespace tavo_app::updater
