#include "ipc/results_tables.hpp"

#include "ipc/results_kinds.hpp"
#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

const Table<CompanionPairingView>& companion_pairing_view_table() {
  using R = CompanionPairingView;
  static const Table<R> table{"CompanionPairingView", {
      field<&R::id>("id", text()),
      field<&R::state>("state", enumeration<PairingState>()),
      field<&R::device_name>("deviceName", optional(text())),
      field<&R::created_at>("createdAt", int64()),
      field<&R::expires_at>("expiresAt", int64()),
      field<&R::claimed_at>("claimedAt", optional(int64())),
      field<&R::last_seen_at>("lastSeenAt", optional(int64())),
      field<&R::claim_code>("claimCode", optional(text())),
  }};
  return table;
}

const Table<PhoneCatalogClient>& phone_catalog_client_table() {
  using R = PhoneCatalogClient;
  static const Table<R> table{"PhoneCatalogClient", {
      field<&R::id>("id", text()),
      field<&R::name>("name", text()),
  }};
  return table;
}

const Table<PhoneCatalogProject>& phone_catalog_project_table() {
  using R = PhoneCatalogProject;
  static const Table<R> table{"PhoneCatalogProject", {
      field<&R::id>("id", text()),
      field<&R::name>("name", text()),
      field<&R::color>("color", optional(text())),
      field<&R::client_id>("clientId", optional(text())),
  }};
  return table;
}

const Table<UpdateMetadata>& update_metadata_table() {
  using R = UpdateMetadata;
  static const Table<R> table{"UpdateMetadata", {
      field<&R::rid>("rid", uint32()),
      field<&R::current_version>("currentVersion", text()),
      field<&R::version>("version", text()),
      field<&R::date>("date", optional(text())),
      field<&R::body>("body", optional(text())),
      field<&R::raw_json>("rawJson", json_text_value()),
  }};
  return table;
}

const Table<FeedbackSubmission>& feedback_submission_table() {
  using R = FeedbackSubmission;
  static const Table<R> table{"FeedbackSubmission", {
      field<&R::app>("app", text()),
      field<&R::version>("version", text()),
      field<&R::kind>("kind", text()),
      field<&R::message>("message", text()),
      omitted_when_empty(field<&R::email>("email", optional(text()))),
      omitted_when_empty(field<&R::system>("system", optional(text()))),
      omitted_when_empty(field<&R::logs>("logs", optional(text()))),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
