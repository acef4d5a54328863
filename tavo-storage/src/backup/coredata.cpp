#include "tavo_storage/backup/coredata.hpp"

#include <algorithm>

namespace tavo_storage::backup::coredata {

bool has_z_name_column(std::span<const std::string> columns) {
  return std::find(columns.begin(), columns.end(), "Z_NAME") != columns.end();
}

bool is_known_entity(std::string_view entity) {
  return std::any_of(KNOWN_ENTITIES.begin(), KNOWN_ENTITIES.end(),
                     [&](const KnownEntity& known) { return known.entity == entity; });
}

std::vector<std::string> tables_not_found(std::span<const std::string_view> required, std::span<const std::string> found) {
  std::vector<std::string> missing;
  for (const auto name : required) {
    if (std::find(found.begin(), found.end(), name) == found.end()) missing.emplace_back(name);
  }
  return missing;
}

}  // namespace tavo_storage::backup::coredata
