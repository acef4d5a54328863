#pragma once
// The clients and projects the desktop offers the phone, and their compact JSON text. Pure; any
// thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarvo_remote::payload {

struct CatalogClient {
  std::string id;
  std::string name;
};

struct CatalogProject {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  std::optional<std::string> client_id;  // the id of a client
};

struct CatalogPayload {
  std::int64_t generated_at = 0;  // Unix seconds; the catalog message carries the same value
  std::vector<CatalogClient> clients;
  std::vector<CatalogProject> projects;
};

// {"generatedAt":N,"clients":[{"id":..,"name":..}],"projects":[{"id":..,"name":..,"color":..,"clientId":..}]}
// with every key written, absent values as null.
std::string encode_catalog_payload(const CatalogPayload& payload);

}  // namespace zarvo_remote::payload
