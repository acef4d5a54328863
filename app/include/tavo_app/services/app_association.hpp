#pragma once
// The key an item takes from the learned associations of applications with projects.

#include <map>
#include <optional>
#include <string>

namespace tavo_app::services {

// An item with an application id and a second id.
struct AssociationItem {
  std::optional<std::string> app_id;
  std::optional<std::string> other_id;
};

// The mapped value of the lower-cased application id, else the lower-cased second id.
std::optional<std::string> lookup_app_association(const std::map<std::string, std::string>& associations,
                                                  const AssociationItem& item);

}  // namespace tavo_app::services
