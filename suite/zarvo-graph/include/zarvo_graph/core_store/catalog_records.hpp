#pragma once
// The suite catalog's organizations (clients), engagements (projects) and contacts as the core
// store writes them and its readers map their rows.

#include <optional>
#include <string>
#include <vector>

#include "tavo_core/instant.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace zarvo_graph {

struct Organization {
  std::string id;  // written unchanged; the catalog URN holds it lower-cased
  std::string name;
  std::optional<std::string> domain;
  std::optional<std::string> vat_id;
  std::optional<std::string> address;
  std::optional<std::string> color;
  tavo_core::Instant created_at;
  tavo_core::Instant updated_at;

  // Columns by name; color is none whenever it cannot be read, also in a store made before the
  // column existed.
  static sqlite::Result<Organization> from_row(const sqlite::Statement& row);
};

struct Engagement {
  std::string id;
  std::string title;
  std::optional<std::string> org_id;
  std::optional<std::string> contact_id;
  std::optional<std::string> currency_code;
  std::optional<double> default_hourly_rate;
  bool archived = false;  // status exactly "archived"
  tavo_core::Instant created_at;
  tavo_core::Instant updated_at;

  // Columns by name; a defaultHourlyRate that is neither NULL nor a number fails the row.
  static sqlite::Result<Engagement> from_row(const sqlite::Statement& row);
};

struct Contact {
  std::string id;
  std::string display_name;
  std::vector<std::string> emails;  // a column that is no JSON list of strings reads empty
  std::vector<std::string> phones;
  std::optional<std::string> org_id;
  std::optional<std::string> notes;
  std::vector<std::string> merged_refs;
  tavo_core::Instant created_at;
  tavo_core::Instant updated_at;

  static sqlite::Result<Contact> from_row(const sqlite::Statement& row);
};

}  // namespace zarvo_graph
