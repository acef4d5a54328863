#pragma once
// Lookups of one row by id, the whole-row writers (one upsert per record) and the reading of a
// time entry's client and project. They run on the connection the caller holds, plain or inside
// its open transaction, and take no lock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_storage/error.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/records.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage {

// A new row id: a random version-4 UUID, 36 characters, lower case, hyphenated.
std::string new_record_id();

}  // namespace tavo_storage

namespace tavo_storage::ops {

// Absent when no row has the id; client, project and entry ids compare ignoring ASCII case,
// webhook ids exactly.
StoreResult<std::optional<tavo_core::Client>> get_client(zarvo_graph::sqlite::Connection& connection, std::string_view id);
StoreResult<std::optional<tavo_core::Project>> get_project(zarvo_graph::sqlite::Connection& connection, std::string_view id);
StoreResult<std::optional<tavo_core::TimeEntry>> get_entry(zarvo_graph::sqlite::Connection& connection, std::string_view id);
StoreResult<std::optional<tavo_core::WebhookConfig>> get_webhook(zarvo_graph::sqlite::Connection& connection, std::string_view id);

// Client NotFound / Project NotFound / TimeEntry NotFound when absent.
StoreResult<tavo_core::Client> require_client(zarvo_graph::sqlite::Connection& connection, std::string_view id);
StoreResult<tavo_core::Project> require_project(zarvo_graph::sqlite::Connection& connection, std::string_view id);
StoreResult<tavo_core::TimeEntry> require_entry(zarvo_graph::sqlite::Connection& connection, std::string_view id);

// Insert the row, or replace every column of the row with the same id. Entries and projects of
// the internal client are stored as not billable; the record itself is left as it is.
StoreStatus write_client(zarvo_graph::sqlite::Connection& connection, const tavo_core::Client& client);
StoreStatus write_project(zarvo_graph::sqlite::Connection& connection, const tavo_core::Project& project);
StoreStatus write_entry(zarvo_graph::sqlite::Connection& connection, const tavo_core::TimeEntry& entry);
StoreStatus write_webhook(zarvo_graph::sqlite::Connection& connection, const tavo_core::WebhookConfig& webhook);
StoreStatus write_webhook_delivery(zarvo_graph::sqlite::Connection& connection, const tavo_core::WebhookDelivery& delivery);

// The entry with its client and project; a missing id or row gives an absent relation.
StoreResult<EntryWithRelations> entry_with_relations(zarvo_graph::sqlite::Connection& connection, const tavo_core::TimeEntry& entry);
// The same for a list, in list order, reading each distinct client and project once.
StoreResult<std::vector<EntryWithRelations>> entries_with_relations(zarvo_graph::sqlite::Connection& connection,
                                                                    const std::vector<tavo_core::TimeEntry>& entries);

}  // namespace tavo_storage::ops
