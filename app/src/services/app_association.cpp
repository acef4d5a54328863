#include "tavo_app/services/app_association.hpp"

#include "tavo_core/unicode.hpp"

namespace tavo_app::services {

std::optional<std::string> lookup_app_association(const std::map<std::string, std::string>& associations,
                                                  const AssociationItem& item) {
  if (item.app_id) {
    if (auto it = associations.find(tavo_core::unicode::to_lower(*item.app_id)); it != associations.end()) {
      return it->second;
    }
  }
  if (item.other_id) return tavo_core::unicode::to_lower(*item.other_id);
  return std::nullopt;
}

}  // namespace tavo_app::services
