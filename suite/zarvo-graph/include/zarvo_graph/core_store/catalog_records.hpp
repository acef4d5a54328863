#pragma once
// The suite catalog's organizations (clients) and engagements (projects) as the core store
// writes them and its readers return them.

#include <optional>
#include <string>

#include "tavo_core/instant.hpp"

namespace zarvo_graph::core_store {

struct OrganizationRecord {
  std::string id;  // written unchanged; the catalog URN holds it lower-cased
  std::string name;
  std::optional<std::string> domain;
  std::optional<std::string> vat_id;
  std::optional<std::string> address;
  std::optional<std::string> color;
  tavo_core::Instant created_at;
  tavo_core::Instant updated_at;
};

struct EngagementRecord {
  std::string id;
  std::string title;
  std::optional<std::string> org_id;
  std::optional<std::string> contact_id;
  std::optional<std::string> currency_code;
  std::optional<double> default_hourly_rate;
  bool archived = false;  // status "archived" rather than "active"
  tavo_core::Instant created_at;
  tavo_core::Instant updated_at;
};

}  // namespace zarvo_graph::core_store
