#pragma once
// Records that store reads and writes hand back: a time entry with its client and project, and
// the change records a write reports for the webhook dispatch.

#include <optional>
#include <string>
#include <variant>

#include "tavo_core/webhook_event.hpp"
#include "tavo_core/records.hpp"

namespace tavo_storage {

// A time entry with its client and project as read at that moment.
struct EntryWithRelations {
  tavo_core::TimeEntry entry;
  std::optional<tavo_core::Client> client;
  std::optional<tavo_core::Project> project;
};

// A changed client with what it was before.
struct ClientUpdated {
  tavo_core::Client client;
  std::optional<std::string> previous_name;
  std::optional<std::string> previous_color;
  double previous_hourly_rate = 0;
};

struct ProjectWithClient {
  tavo_core::Project project;
  std::optional<tavo_core::Client> client;
};

// A changed project with what it was before.
struct ProjectUpdated {
  tavo_core::Project project;
  std::optional<std::string> previous_name;
  std::optional<std::string> previous_description;
  double previous_hourly_rate = 0;
  std::optional<tavo_core::Client> client;
};

// One data change of a write, for the webhook dispatch after the commit; nothing stores it.
struct ChangeRecord {
  using Content = std::variant<EntryWithRelations, tavo_core::Client, ClientUpdated, ProjectWithClient, ProjectUpdated>;

  tavo_core::WebhookEvent event;
  Content content;

  // The entry of a time-entry record, else nullptr.
  const EntryWithRelations* entry() const { return std::get_if<EntryWithRelations>(&content); }
};

}  // namespace tavo_storage
