#include "ipc/results_tables.hpp"

#include "ipc/results_kinds.hpp"
#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

const Table<WebhookLastDelivery>& webhook_last_delivery_table() {
  using R = WebhookLastDelivery;
  static const Table<R> table{"WebhookLastDelivery", {
      field<&R::status>("status", enumeration<tavo_core::DeliveryStatus>()),
      field<&R::response_code>("responseCode", optional(int32())),
      field<&R::at>("at", optional(instant())),
  }};
  return table;
}

const Table<WebhookSummary>& webhook_summary_table() {
  using R = WebhookSummary;
  static const Table<R> table{"WebhookSummary", {
      field<&R::id>("id", text()),
      field<&R::name>("name", optional(text())),
      field<&R::url>("url", optional(text())),
      field<&R::events>("events", list(webhook_event())),
      field<&R::is_active>("isActive", flag()),
      field<&R::retry_attempts>("retryAttempts", int32()),
      field<&R::timeout_ms>("timeoutMs", int32()),
      field<&R::has_secret>("hasSecret", flag()),
      field<&R::created_at>("createdAt", optional(instant())),
      field<&R::updated_at>("updatedAt", optional(instant())),
      field<&R::last_delivery>("lastDelivery", optional(record(webhook_last_delivery_table))),
  }};
  return table;
}

const Table<WebhookDeliveryView>& webhook_delivery_view_table() {
  using R = WebhookDeliveryView;
  static const Table<R> table{"WebhookDeliveryView", {
      field<&R::id>("id", text()),
      field<&R::webhook_id>("webhookId", optional(text())),
      field<&R::event>("event", optional(text())),
      field<&R::status>("status", optional(enumeration<tavo_core::DeliveryStatus>())),
      field<&R::attempts>("attempts", int32()),
      field<&R::response_code>("responseCode", optional(int32())),
      field<&R::response_body>("responseBody", optional(text())),
      field<&R::created_at>("createdAt", optional(instant())),
      field<&R::last_attempt_at>("lastAttemptAt", optional(instant())),
      field<&R::next_retry_at>("nextRetryAt", optional(instant())),
  }};
  return table;
}

const Table<AgentToolStatus>& agent_tool_status_table() {
  using R = AgentToolStatus;
  static const Table<R> table{"AgentToolStatus", {
      field<&R::tool>("tool", enumeration<AgentTool>()),
      field<&R::display_name>("displayName", text()),
      field<&R::detected>("detected", flag()),
      field<&R::enabled>("enabled", flag()),
      field<&R::idle_minutes>("idleMinutes", int32()),
      field<&R::config_path>("configPath", optional(text())),
      field<&R::error>("error", optional(text())),
  }};
  return table;
}

const Table<BackupSummary>& backup_summary_table() {
  using R = BackupSummary;
  static const Table<R> table{"BackupSummary", {
      field<&R::clients>("clients", int64()),
      field<&R::projects>("projects", int64()),
      field<&R::entries>("entries", int64()),
      field<&R::earliest>("earliest", optional(instant())),
      field<&R::latest>("latest", optional(instant())),
      field<&R::created_at>("createdAt", instant()),
      field<&R::app_version>("appVersion", text()),
      field<&R::model_version>("modelVersion", text()),
  }};
  return table;
}

const Table<BackupFileInfo>& backup_file_info_table() {
  using R = BackupFileInfo;
  static const Table<R> table{"BackupFileInfo", {
      field<&R::path>("path", text()),
      field<&R::encrypted>("encrypted", flag()),
      field<&R::summary>("summary", record(backup_summary_table)),
      field<&R::source>("source", enumeration<BackupSource>()),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
