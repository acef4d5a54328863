#include "ipc/results_tables.hpp"

#include "ipc/results_kinds.hpp"
#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

const Table<WebhookLastDelivery>& webhook_last_delivery_table() {
  using R = WebhookLastDelivery;
  static const Table<R> table{"WebhookLastDelivery", {
      field("status", &R::status, enumeration<tavo_core::DeliveryStatus>()),
      field("responseCode", &R::response_code, optional(int32())),
      field("at", &R::at, optional(instant())),
  }};
  return table;
}

const Table<WebhookSummary>& webhook_summary_table() {
  using R = WebhookSummary;
  static const Table<R> table{"WebhookSummary", {
      field("id", &R::id, text()),
      field("name", &R::name, optional(text())),
      field("url", &R::url, optional(text())),
      field("events", &R::events, list(webhook_event())),
      field("isActive", &R::is_active, flag()),
      field("retryAttempts", &R::retry_attempts, int32()),
      field("timeoutMs", &R::timeout_ms, int32()),
      field("hasSecret", &R::has_secret, flag()),
      field("createdAt", &R::created_at, optional(instant())),
      field("updatedAt", &R::updated_at, optional(instant())),
      field("lastDelivery", &R::last_delivery, optional(record(webhook_last_delivery_table))),
  }};
  return table;
}

const Table<WebhookDeliveryView>& webhook_delivery_view_table() {
  using R = WebhookDeliveryView;
  static const Table<R> table{"WebhookDeliveryView", {
      field("id", &R::id, text()),
      field("webhookId", &R::webhook_id, optional(text())),
      field("event", &R::event, optional(text())),
      field("status", &R::status, optional(enumeration<tavo_core::DeliveryStatus>())),
      field("attempts", &R::attempts, int32()),
      field("responseCode", &R::response_code, optional(int32())),
      field("responseBody", &R::response_body, optional(text())),
      field("createdAt", &R::created_at, optional(instant())),
      field("lastAttemptAt", &R::last_attempt_at, optional(instant())),
      field("nextRetryAt", &R::next_retry_at, optional(instant())),
  }};
  return table;
}

const Table<AgentToolStatus>& agent_tool_status_table() {
  using R = AgentToolStatus;
  static const Table<R> table{"AgentToolStatus", {
      field("tool", &R::tool, enumeration<AgentTool>()),
      field("displayName", &R::display_name, text()),
      field("detected", &R::detected, flag()),
      field("enabled", &R::enabled, flag()),
      field("idleMinutes", &R::idle_minutes, int32()),
      field("configPath", &R::config_path, optional(text())),
      field("error", &R::error, optional(text())),
  }};
  return table;
}

const Table<BackupSummary>& backup_summary_table() {
  using R = BackupSummary;
  static const Table<R> table{"BackupSummary", {
      field("clients", &R::clients, int64()),
      field("projects", &R::projects, int64()),
      field("entries", &R::entries, int64()),
      field("earliest", &R::earliest, optional(instant())),
      field("latest", &R::latest, optional(instant())),
      field("createdAt", &R::created_at, instant()),
      field("appVersion", &R::app_version, text()),
      field("modelVersion", &R::model_version, text()),
  }};
  return table;
}

const Table<BackupFileInfo>& backup_file_info_table() {
  using R = BackupFileInfo;
  static const Table<R> table{"BackupFileInfo", {
      field("path", &R::path, text()),
      field("encrypted", &R::encrypted, flag()),
      field("summary", &R::summary, record(backup_summary_table)),
      field("source", &R::source, enumeration<BackupSource>()),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
