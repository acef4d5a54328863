#include "tavo_storage/backup/macos/import.hpp"

#include <fmt/format.h>

#include <array>

#include "migrations.hpp"
#include "ops/rows.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/backup/coredata.hpp"
#include "tavo_storage/backup/macos/column_readers.hpp"
#include "tavo_storage/backup/support.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::backup::macos {

namespace {

namespace sqlite = zarvo_graph::sqlite;

constexpr std::array<std::string_view, 3> kRoundingModes = {"up", "down", "nearest"};
constexpr std::array<std::string_view, 2> kBudgetTypes = {"hours", "money"};
constexpr std::array<std::string_view, 2> kBudgetPeriods = {"monthly", "total"};
constexpr std::array<std::string_view, 4> kDeliveryStatuses = {"pending", "delivered", "retrying", "failed"};
constexpr std::array<std::string_view, 6> kAppTables = {"client",         "project",          "time_entry",
                                                        "webhook_config", "webhook_delivery", "activity_sample"};

bool flag(ReadingContext& c, std::string_view column, bool fallback) {
  const auto value = read_i64_column(c, column);
  return value ? *value != 0 : fallback;
}

// The row's id: its own unless missing, empty or taken in this table; counts a replacement.
std::string claimed_id(ReadingContext& c, std::set<std::string>& used, std::string_view tag, std::uint64_t& reassigned) {
  auto claim = claim_unique_id(used, tag, read_text_column(c, "ZID"));
  if (claim.reassignment) ++reassigned;
  return std::move(claim.id);
}

// The id the referred row received, or none; a key that no imported row had is listed.
std::optional<std::string> reference(ReadingContext& c, std::string_view column,
                                     const std::map<std::int64_t, std::string>& keys, ImportState& state,
                                     const std::string& row_id, std::string_view entity, std::string_view target) {
  const auto key = read_i64_column(c, column);
  if (!key) return std::nullopt;
  if (const auto found = keys.find(*key); found != keys.end()) return found->second;
  state.dangling.push_back(DanglingRef{row_id, entity, target, *key});
  return std::nullopt;
}

StoreStatus import_clients(sqlite::Connection& source, sqlite::Connection& destination, ImportState& state) {
  return for_each_entity_row(source, "Client", state.lossy, [&](ReadingContext& c) -> StoreStatus {
    TAVO_ASSIGN_OR_RETURN(const auto pk, read_z_pk(c));
    tavo_core::Client client;
    client.id = claimed_id(c, state.client_ids, "client", state.reassigned.clients);
    client.name = read_text_column(c, "ZNAME");
    client.color = read_text_column(c, "ZCOLOR");
    client.currency_code = read_text_column(c, "ZCURRENCYCODE");
    client.hourly_rate = read_real_column(c, "ZHOURLYRATE").value_or(0);
    client.is_active = flag(c, "ZISACTIVE", true);
    client.zg_org_id = read_text_column(c, "ZZGORGID");
    client.rounding_increment_minutes = read_i32_column(c, "ZROUNDINGINCREMENTMINUTES").value_or(0);
    client.rounding_mode = read_enum_column(c, "ZROUNDINGMODE", kRoundingModes);
    client.created_at = core_data_date(c, "ZCREATEDAT");
    client.updated_at = core_data_date(c, "ZUPDATEDAT");
    TAVO_TRY(ops::write_client(destination, client));
    state.client_keys[pk] = client.id;
    ++state.written[0];
    return tavo_core::ok;
  });
}

StoreStatus import_projects(sqlite::Connection& source, sqlite::Connection& destination, ImportState& state) {
  return for_each_entity_row(source, "Project", state.lossy, [&](ReadingContext& c) -> StoreStatus {
    TAVO_ASSIGN_OR_RETURN(const auto pk, read_z_pk(c));
    tavo_core::Project project;
    project.id = claimed_id(c, state.project_ids, "project", state.reassigned.projects);
    project.client_id = reference(c, "ZCLIENT", state.client_keys, state, project.id, "project", "client").value_or("");
    project.name = read_text_column(c, "ZNAME");
    project.project_description = read_text_column(c, "ZPROJECTDESCRIPTION");
    project.hourly_rate = read_real_column(c, "ZHOURLYRATE").value_or(0);
    project.billable_default = flag(c, "ZBILLABLEDEFAULT", true);
    project.is_active = flag(c, "ZISACTIVE", true);
    project.zg_engagement_id = read_text_column(c, "ZZGENGAGEMENTID");
    project.rounding_increment_minutes = read_i32_column(c, "ZROUNDINGINCREMENTMINUTES").value_or(0);
    project.rounding_mode = read_enum_column(c, "ZROUNDINGMODE", kRoundingModes);
    project.budget_type = read_enum_column(c, "ZBUDGETTYPE", kBudgetTypes);
    project.budget_amount = read_real_column(c, "ZBUDGETAMOUNT").value_or(0);
    project.budget_period = read_enum_column(c, "ZBUDGETPERIOD", kBudgetPeriods);
    project.created_at = core_data_date(c, "ZCREATEDAT");
    project.updated_at = core_data_date(c, "ZUPDATEDAT");
    TAVO_TRY(ops::write_project(destination, project));
    state.project_keys[pk] = project.id;
    ++state.written[1];
    return tavo_core::ok;
  });
}

StoreStatus import_entries(sqlite::Connection& source, sqlite::Connection& destination, ImportState& state) {
  return for_each_entity_row(source, "TimeEntry", state.lossy, [&](ReadingContext& c) -> StoreStatus {
    TAVO_TRY(read_z_pk(c));
    tavo_core::TimeEntry entry;
    entry.id = claimed_id(c, state.entry_ids, "entry", state.reassigned.entries);
    entry.client_id = reference(c, "ZCLIENT", state.client_keys, state, entry.id, "timeEntry", "client");
    entry.project_id = reference(c, "ZPROJECT", state.project_keys, state, entry.id, "timeEntry", "project");
    entry.entry_description = read_text_column(c, "ZENTRYDESCRIPTION");
    entry.notes = read_text_column(c, "ZNOTES");
    entry.start_time = core_data_date(c, "ZSTARTTIME");
    entry.end_time = core_data_date(c, "ZENDTIME");
    entry.duration = read_i32_column(c, "ZDURATION").value_or(0);
    entry.is_running = flag(c, "ZISRUNNING", false);
    entry.is_manual = flag(c, "ZISMANUAL", false);
    entry.billable = flag(c, "ZBILLABLE", true);  // the writer keeps entries of the internal client unbilled
    entry.zg_invoice_ref = read_text_column(c, "ZZGINVOICEREF");
    entry.frozen_earnings = read_real_column(c, "ZFROZENEARNINGS");
    entry.last_heartbeat = core_data_date(c, "ZLASTHEARTBEAT");
    entry.created_at = core_data_date(c, "ZCREATEDAT");
    entry.updated_at = core_data_date(c, "ZUPDATEDAT");
    TAVO_TRY(ops::write_entry(destination, entry));
    ++state.written[2];
    if (entry.is_running) ++state.running_entries;
    return tavo_core::ok;
  });
}


}  // namespace

StoreStatus import_webhooks(sqlite::Connection& source, sqlite::Connection& destination, ImportState& state) {
  return for_each_entity_row(source, "WebhookConfig", state.lossy, [&](ReadingContext& c) -> StoreStatus {
    TAVO_ASSIGN_OR_RETURN(const auto pk, read_z_pk(c));
    tavo_core::WebhookConfig webhook;
    webhook.id = claimed_id(c, state.webhook_ids, "webhook", state.reassigned.webhooks);
    webhook.name = read_text_column(c, "ZNAME");
    webhook.url = read_text_column(c, "ZURL");
    webhook.events = read_text_column(c, "ZEVENTS");
    webhook.is_active = flag(c, "ZISACTIVE", true);
    webhook.retry_attempts = read_i32_column(c, "ZRETRYATTEMPTS").value_or(3);
    webhook.timeout = read_i32_column(c, "ZTIMEOUT").value_or(30000);
    webhook.created_at = core_data_date(c, "ZCREATEDAT");
    webhook.updated_at = core_data_date(c, "ZUPDATEDAT");
    // The secret goes to the credential store through the report, never into the table.
    auto secret = read_text_column(c, "ZSECRET");
    TAVO_TRY(ops::write_webhook(destination, webhook));
    state.webhook_keys[pk] = webhook.id;
    ++state.written[3];
    if (secret && !secret->empty()) state.secrets.push_back(LegacyWebhookSecret{webhook.id, std::move(*secret)});
    return tavo_core::ok;
  });
}

StoreStatus import_webhook_deliveries(sqlite::Connection& source, sqlite::Connection& destination, ImportState& state) {
  return for_each_entity_row(source, "WebhookDelivery", state.lossy, [&](ReadingContext& c) -> StoreStatus {
    TAVO_TRY(read_z_pk(c));
    tavo_core::WebhookDelivery delivery;
    delivery.id = claimed_id(c, state.delivery_ids, "delivery", state.reassigned.deliveries);
    delivery.webhook_id =
        reference(c, "ZWEBHOOK", state.webhook_keys, state, delivery.id, "webhookDelivery", "webhook");
    delivery.event = read_text_column(c, "ZEVENT");
    delivery.payload = read_text_column(c, "ZPAYLOAD");
    delivery.response_body = read_text_column(c, "ZRESPONSEBODY");
    delivery.response_code = read_i32_column(c, "ZRESPONSECODE");
    delivery.status = read_enum_column(c, "ZSTATUS", kDeliveryStatuses);
    delivery.attempts = read_i32_column(c, "ZATTEMPTS").value_or(0);
    delivery.created_at = core_data_date(c, "ZCREATEDAT");
    delivery.last_attempt_at = core_data_date(c, "ZLASTATTEMPTAT");
    delivery.next_retry_at = core_data_date(c, "ZNEXTRETRYAT");
    TAVO_TRY(ops::write_webhook_delivery(destination, delivery));
    ++state.written[4];
    if (delivery.status == "pending" || delivery.status == "retrying") ++state.open_deliveries;
    return tavo_core::ok;
  });
}

StoreStatus import_activity_samples(sqlite::Connection& source, sqlite::Connection& destination, ImportState& state) {
  return for_each_entity_row(source, "ActivitySample", state.lossy, [&](ReadingContext& c) -> StoreStatus {
    const auto bundle = read_text_column(c, "ZAPPBUNDLEID");
    const auto name = read_text_column(c, "ZAPPNAME");
    const auto when = core_data_date(c, "ZTIMESTAMP");
    TAVO_ASSIGN_OR_RETURN(auto insert, destination.prepare_cached(
                                           "INSERT INTO activity_sample (app_bundle_id, app_name, timestamp) VALUES (?1, ?2, ?3)"));
    insert.bind(1, bundle).bind(2, name);
    if (when) {
      insert.bind(3, tavo_core::format_db_timestamp(*when));
    } else {
      insert.bind_null(3);
    }
    TAVO_TRY(insert.run());
    ++state.written[5];
    return tavo_core::ok;
  });
}

StoreResult<TableCounts> store_row_counts(sqlite::Connection& destination) {
  TableCounts counts{};
  for (std::size_t i = 0; i < kAppTables.size(); ++i) {
    auto exists = db::table_exists(destination, kAppTables[i]);
    if (!exists) return tavo_core::err(StoreError(exists.error()));
    if (!*exists) continue;
    TAVO_ASSIGN_OR_RETURN(counts[i], coredata::count_rows(destination, kAppTables[i]));
  }
  return counts;
}

std::vector<CountCheck> reconciliation_checks(const TableCounts& source, const TableCounts& destination) {
  static constexpr std::array<std::string_view, 6> kNames = {"clients",  "projects",   "entries",
                                                             "webhooks", "deliveries", "activitySamples"};
  std::vector<CountCheck> checks;
  for (std::size_t i = 0; i < kNames.size(); ++i) checks.push_back(CountCheck{std::string(kNames[i]), source[i], destination[i]});
  return checks;
}

std::vector<CountCheck> summary_checks(const BackupSummary& summary, const TableCounts& source) {
  const auto count = [](std::int64_t n) { return static_cast<std::uint64_t>(n < 0 ? 0 : n); };
  return {CountCheck{"clients", count(summary.clients), source[0]},
          CountCheck{"projects", count(summary.projects), source[1]},
          CountCheck{"entries", count(summary.entries), source[2]}};
}

StoreError reconciliation_error(const std::string& mismatches) {
  return StoreError(BackupError::io_failed(
      fmt::format("Abgleich nach dem Import fehlgeschlagen ({}) — nichts wurde übernommen", mismatches)));
}

StoreResult<MacosImportReport> import_macos_store(sqlite::Connection& source, sqlite::Connection& destination,
                                                  const std::optional<BackupSummary>& summary) {
  const std::optional<std::string> claimed = summary ? std::optional<std::string>(summary->model_version) : std::nullopt;
  TAVO_ASSIGN_OR_RETURN(const auto probe, coredata::probe_store(source, claimed));
  TAVO_TRY(check_backup_model(probe));

  ImportState state;
  TAVO_TRY(import_clients(source, destination, state));
  TAVO_TRY(import_projects(source, destination, state));
  TAVO_TRY(import_entries(source, destination, state));
  TAVO_TRY(import_webhooks(source, destination, state));
  TAVO_TRY(import_webhook_deliveries(source, destination, state));
  TAVO_TRY(import_activity_samples(source, destination, state));

  TAVO_ASSIGN_OR_RETURN(const auto written, store_row_counts(destination));
  const std::string mismatches = join_with_comma(reconciliation_checks(probe.source_rows, written));
  if (!mismatches.empty()) return tavo_core::err(reconciliation_error(mismatches));

  MacosImportReport report;
  report.clients = state.written[0];
  report.projects = state.written[1];
  report.entries = state.written[2];
  report.webhooks = state.written[3];
  report.deliveries = state.written[4];
  report.activity_samples = state.written[5];
  report.reassigned = state.reassigned;
  report.reassigned_ids = state.reassigned.total();
  report.dangling_refs = std::move(state.dangling);
  report.running_entries = state.running_entries;
  report.open_deliveries = state.open_deliveries;
  report.claimed_model = probe.claimed_model;
  report.detected_model = probe.detected_model;
  report.unknown_columns = probe.unknown_columns;
  report.unknown_tables = probe.unknown_tables;
  report.unknown_entities = probe.unknown_entities;
  report.missing_tables = probe.missing_tables;
  report.missing_columns = probe.missing_columns;
  report.lossy_values = lossy_columns(state.lossy);
  if (summary) report.summary_check = summary_checks(*summary, probe.source_rows);
  report.legacy_webhook_secrets = std::move(state.secrets);
  return report;
}

}  // namespace tavo_storage::backup::macos
