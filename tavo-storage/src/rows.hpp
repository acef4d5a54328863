#pragma once
// How each record travels between its table and memory: the column list that every whole-row
// SELECT names ("SELECT " + list + " FROM ..."), and the mapper that reads such a row by
// position. A value of the wrong storage class fails the whole query with SQLite's type error.
// A time stamp text that does not parse, or a duration outside 32 bits, reads as absent and is
// kept in the record's `kept` values for the row writers.

#include <optional>
#include <string_view>

#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::rows {

inline constexpr std::string_view CLIENT_COLUMNS =
    "id, name, color, currency_code, hourly_rate, is_active, zg_org_id, rounding_increment_minutes, rounding_mode, "
    "created_at, updated_at";
inline constexpr std::string_view PROJECT_COLUMNS =
    "id, client_id, name, project_description, hourly_rate, billable_default, is_active, zg_engagement_id, "
    "rounding_increment_minutes, rounding_mode, budget_type, budget_amount, budget_period, created_at, updated_at";
inline constexpr std::string_view ENTRY_COLUMNS =
    "id, client_id, project_id, entry_description, notes, start_time, end_time, duration, is_running, is_manual, "
    "billable, zg_invoice_ref, frozen_earnings, last_heartbeat, created_at, updated_at";
inline constexpr std::string_view WEBHOOK_COLUMNS =
    "id, name, url, events, is_active, retry_attempts, timeout, created_at, updated_at";
inline constexpr std::string_view DELIVERY_COLUMNS =
    "id, webhook_id, event, payload, response_body, response_code, status, attempts, created_at, last_attempt_at, "
    "next_retry_at";
inline constexpr std::string_view ACTIVITY_SAMPLE_COLUMNS = "id, app_bundle_id, app_name, timestamp, window_title";
inline constexpr std::string_view SAVED_FILTER_COLUMNS = "id, name, chip, query, client_id, period, created_at, updated_at";

// NULL and text that does not parse give an absent instant; a value that is not text fails.
zarvo_graph::sqlite::Result<std::optional<tavo_core::Instant>> read_timestamp_column(
    const zarvo_graph::sqlite::Statement& row, int column);

zarvo_graph::sqlite::Result<tavo_core::Client> map_client_row(const zarvo_graph::sqlite::Statement& row);
zarvo_graph::sqlite::Result<tavo_core::Project> map_project_row(const zarvo_graph::sqlite::Statement& row);
// A duration outside 32 bits reads as absent, with a warning, instead of failing the query.
zarvo_graph::sqlite::Result<tavo_core::TimeEntry> map_entry_row(const zarvo_graph::sqlite::Statement& row);
// Never carries a secret.
zarvo_graph::sqlite::Result<tavo_core::WebhookConfig> map_webhook_row(const zarvo_graph::sqlite::Statement& row);
zarvo_graph::sqlite::Result<tavo_core::WebhookDelivery> map_delivery_row(const zarvo_graph::sqlite::Statement& row);
zarvo_graph::sqlite::Result<tavo_core::ActivitySample> map_activity_sample_row(const zarvo_graph::sqlite::Statement& row);

}  // namespace tavo_storage::rows

namespace tavo_storage::saved_filters {

zarvo_graph::sqlite::Result<tavo_core::SavedFilterRow> map_saved_filter_row(const zarvo_graph::sqlite::Statement& row);

}  // namespace tavo_storage::saved_filters
