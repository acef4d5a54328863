#pragma once
// Input checks before a write: client and project names, a saved filter's name, and the
// references and time range of a new time entry with the overlap rule. Each reports the first
// rule that fails and never changes the database.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_core/records.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::ops {

// Lower case by the full Unicode mapping; with strip_marks also decomposed canonically and
// without combining marks (for searching). No trimming.
std::string fold_text(std::string_view text, bool strip_marks);

// Whether a row of the statement (id, name) has the candidate name after folding; the excluded
// id (ignoring ASCII case) and NULL names never match. Parameters are bound as text from ?1.
StoreResult<bool> name_taken(zarvo_graph::sqlite::Connection& connection, std::string_view sql,
                             const std::vector<std::string>& parameters, std::string_view candidate,
                             std::optional<std::string_view> excluded_id);
// Whether the statement's single count is above 0. Parameters are bound as text from ?1.
StoreResult<bool> row_exists(zarvo_graph::sqlite::Connection& connection, std::string_view sql,
                             const std::vector<std::string>& parameters);

// A client's currency is one of the codes the currency choice offers: three capital letters
// (ISO 4217), or none (empty counts as none). InvalidCurrencyCode otherwise.
StoreStatus check_currency_code(const std::optional<std::string>& code);
// Not blank, at most 100 characters, not taken by another client.
StoreStatus check_client_name(zarvo_graph::sqlite::Connection& connection, std::string_view name,
                              std::optional<std::string_view> excluded_id);
// Not blank, at most 100 characters, an existing client, not taken within that client.
StoreStatus check_project_name(zarvo_graph::sqlite::Connection& connection, std::string_view name,
                               std::string_view client_id, std::optional<std::string_view> excluded_id);
// The first saved filter whose trimmed, lower-cased name equals the trimmed, lower-cased name.
StoreResult<std::optional<tavo_core::SavedFilterRow>> find_saved_filter_by_name(zarvo_graph::sqlite::Connection& connection,
                                                                     std::string_view name);

// Client, project and description given; client and project exist and belong together.
StoreStatus check_entry_refs(zarvo_graph::sqlite::Connection& connection, std::string_view client_id,
                             std::string_view project_id, std::string_view description);
// The references, then: end after start, at most 24 hours, start not after now, no overlap.
StoreStatus check_overlap(zarvo_graph::sqlite::Connection& connection, std::string_view client_id,
                          std::string_view project_id, std::string_view description, tavo_core::Instant start,
                          tavo_core::Instant end, tavo_core::Instant now);
// OverlappingTimeEntries when a finished entry of the project lies across the span (touching
// is no overlap; running entries never count).
StoreStatus count_overlapping(zarvo_graph::sqlite::Connection& connection, std::string_view project_id,
                              tavo_core::Instant start, tavo_core::Instant end);

}  // namespace tavo_storage::ops
