#include "ipc/results_tables.hpp"

#include "ipc/results_kinds.hpp"
#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

const Table<CompanionPairingView>& companion_pairing_view_table() {
  using R = CompanionPairingView;
  static const Table<R> table{"CompanionPairingView", {
      field("id", &R::id, text()),
      field("state", &R::state, enumeration<PairingState>()),
      field("deviceName", &R::device_name, optional(text())),
      field("createdAt", &R::created_at, int64()),
      field("expiresAt", &R::expires_at, int64()),
      field("claimedAt", &R::claimed_at, optional(int64())),
      field("lastSeenAt", &R::last_seen_at, optional(int64())),
      field("claimCode", &R::claim_code, optional(text())),
  }};
  return table;
}

const Table<PhoneCatalogClient>& phone_catalog_client_table() {
  using R = PhoneCatalogClient;
  static const Table<R> table{"PhoneCatalogClient", {
      field("id", &R::id, text()),
      field("name", &R::name, text()),
  }};
  return table;
}

const Table<PhoneCatalogProject>& phone_catalog_project_table() {
  using R = PhoneCatalogProject;
  static const Table<R> table{"PhoneCatalogProject", {
      field("id", &R::id, text()),
      field("name", &R::name, text()),
      field("color", &R::color, optional(text())),
      field("clientId", &R::client_id, optional(text())),
  }};
  return table;
}

const Table<UpdateMetadata>& update_metadata_table() {
  using R = UpdateMetadata;
  static const Table<R> table{"UpdateMetadata", {
      field("rid", &R::rid, uint32()),
      field("currentVersion", &R::current_version, text()),
      field("version", &R::version, text()),
      field("date", &R::date, optional(text())),
      field("body", &R::body, optional(text())),
      field("rawJson", &R::raw_json, json_text_value()),
  }};
  return table;
}

const Table<FeedbackSubmission>& feedback_submission_table() {
  using R = FeedbackSubmission;
  static const Table<R> table{"FeedbackSubmission", {
      field("app", &R::app, text()),
      field("version", &R::version, text()),
      field("kind", &R::kind, text()),
      field("message", &R::message, text()),
      field("email", &R::email, optional(text())),
      field("system", &R::system, optional(text())),
      field("logs", &R::logs, optional(text())),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
