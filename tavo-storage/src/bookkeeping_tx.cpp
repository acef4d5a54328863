#include "bookkeeping_tx.hpp"

#include <optional>
#include <utility>

#include "ops/checks.hpp"
#include "ops/rows.hpp"
#include "tx_support.hpp"
#include "utf8_text.hpp"

namespace tavo_storage {

namespace {

namespace sqlite = zarvo_graph::sqlite;
using tavo_core::format_db_timestamp;
using tavo_core::Instant;
using tx::ms;

// These writes never take the suite path.
const SuiteContainer kNoContainer;

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

TxResult<tavo_core::SavedFilterRow> save_filter_tx(const Store& store, const std::string& name,
                                                   const SavedFilterInput& input, Instant now) {
  return db::guarded_write(kNoContainer, store, [&](sqlite::Connection& db) -> StoreResult<tavo_core::SavedFilterRow> {
    TAVO_TRY(require_utf8({{"Filter name", name},
                           {"Filter chip", input.chip},
                           {"Filter query", input.query},
                           {"Filter client", view_of(input.client_id)},
                           {"Filter period", input.period}}));
    TAVO_ASSIGN_OR_RETURN(auto existing, ops::find_saved_filter_by_name(db, name));

    tavo_core::SavedFilterRow row;
    row.id = existing ? existing->id : new_record_id();
    row.name = name;
    row.chip = input.chip;
    row.query = tx::trim(input.query);
    if (input.client_id && !input.client_id->empty()) row.client_id = input.client_id;
    row.period = input.period;
    row.created_at = existing && existing->created_at ? existing->created_at : std::optional<Instant>(now);
    row.updated_at = now;
    TAVO_TRY(tx::run(db,
                     "INSERT OR REPLACE INTO saved_filter (id, name, chip, query, client_id, period, created_at, "
                     "updated_at)\n                 VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                     row.id, row.name, row.chip, row.query, row.client_id, row.period,
                     format_db_timestamp(*row.created_at), format_db_timestamp(now)));
    return row;
  });
}

TxResult<bool> delete_saved_filter_tx(const Store& store, std::string_view id) {
  return db::guarded_write(kNoContainer, store,
                           [&](sqlite::Connection& db) { return tx::run(db, "DELETE FROM saved_filter WHERE id = ?1", id); });
}

TxResult<tavo_core::WebhookConfig> save_webhook_tx(const Store& store, std::string_view id, const WebhookInput& input,
                                                   Instant now) {
  return db::guarded_write(kNoContainer, store, [&](sqlite::Connection& db) -> StoreResult<tavo_core::WebhookConfig> {
    TAVO_TRY(require_utf8({{"Webhook name", input.name}, {"Webhook URL", input.url}, {"Webhook events", input.events}}));
    TAVO_ASSIGN_OR_RETURN(auto stored, ops::get_webhook(db, id));
    if (!stored) return tavo_core::err(StoreError(WebhookError::NotFound));
    tavo_core::WebhookConfig webhook = std::move(*stored);
    webhook.name = input.name;
    webhook.url = input.url;
    webhook.events = input.events;
    webhook.is_active = input.is_active;
    webhook.retry_attempts = input.retry_attempts;
    webhook.timeout = input.timeout;
    webhook.updated_at = ms(now);
    TAVO_TRY(ops::write_webhook(db, webhook));
    return webhook;
  });
}

TxResult<std::monostate> delete_webhook_tx(const Store& store, std::string_view id) {
  return db::guarded_write(kNoContainer, store, [&](sqlite::Connection& db) -> StoreStatus {
    TAVO_ASSIGN_OR_RETURN(const bool deleted, tx::run(db, "DELETE FROM webhook_config WHERE id = ?1", id));
    if (!deleted) return tavo_core::err(StoreError(WebhookError::NotFound));
    return tavo_core::ok;
  });
}

TxResult<std::monostate> write_webhook_delivery_tx(const Store& store, const tavo_core::WebhookDelivery& delivery) {
  return db::guarded_write(kNoContainer, store, [&](sqlite::Connection& db) -> StoreStatus {
    TAVO_TRY(require_utf8({{"Delivery id", delivery.id},
                           {"Delivery event", view_of(delivery.event)},
                           {"Delivery payload", view_of(delivery.payload)},
                           {"Delivery response", view_of(delivery.response_body)}}));
    return ops::write_webhook_delivery(db, delivery);
  });
}

TxResult<std::int64_t> prune_webhook_deliveries_tx(const Store& store, Instant cutoff) {
  return db::guarded_write(kNoContainer, store, [&](sqlite::Connection& db) {
    return tx::run_counting(
        db, "DELETE FROM webhook_delivery WHERE status IN ('delivered', 'failed') AND created_at < ?1",
        format_db_timestamp(cutoff));
  });
}

TxResult<tavo_core::ActivitySample> insert_activity_sample_tx(const Store& store, const tavo_core::ActivitySample& sample) {
  return db::guarded_write(kNoContainer, store, [&](sqlite::Connection& db) -> StoreResult<tavo_core::ActivitySample> {
    TAVO_TRY(require_utf8({{"Application id", view_of(sample.app_bundle_id)},
                           {"Application name", view_of(sample.app_name)},
                           {"Window title", view_of(sample.window_title)}}));
    tavo_core::ActivitySample stored = sample;
    if (stored.timestamp) stored.timestamp = ms(*stored.timestamp);
    std::optional<std::string> timestamp;
    if (stored.timestamp) timestamp = format_db_timestamp(*stored.timestamp);
    TAVO_TRY(tx::run(db,
                     "INSERT INTO activity_sample (app_bundle_id, app_name, timestamp, window_title) VALUES (?1, ?2, "
                     "?3, ?4)",
                     stored.app_bundle_id, stored.app_name, timestamp, stored.window_title));
    stored.id = db.last_insert_rowid();
    return stored;
  });
}

TxResult<std::int64_t> prune_activity_samples_tx(const Store& store, Instant cutoff) {
  return db::guarded_write(kNoContainer, store, [&](sqlite::Connection& db) {
    return tx::run_counting(db, "DELETE FROM activity_sample WHERE timestamp < ?1", format_db_timestamp(cutoff));
  });
}

TxResult<std::monostate> upsert_open_ai_review_tx(const Store& store, const OpenAiReview& review, Instant now) {
  return db::guarded_write(kNoContainer, store, [&](sqlite::Connection& db) -> StoreStatus {
    TAVO_TRY(ops::require_entry(db, review.entry_id));
    std::optional<std::string> active_end;
    if (review.active_end) active_end = format_db_timestamp(ms(*review.active_end));
    TAVO_TRY(tx::run(db,
                     "INSERT OR REPLACE INTO open_ai_review (entry_id, active_end, active_minutes, wallclock_minutes, "
                     "created_at)\n                 VALUES (?1, ?2, ?3, ?4, ?5)",
                     review.entry_id, active_end, review.active_minutes, review.wallclock_minutes,
                     format_db_timestamp(ms(now))));
    return tavo_core::ok;
  });
}

TxResult<bool> delete_open_ai_review_tx(const Store& store, std::string_view entry_id) {
  return db::guarded_write(kNoContainer, store, [&](sqlite::Connection& db) {
    return tx::run(db, "DELETE FROM open_ai_review WHERE entry_id = ?1", entry_id);
  });
}

TxResult<bool> dismiss_proposal_tx(const Store& store, std::string_view day, std::string_view key, bool dismissed,
                                   Instant now) {
  return db::guarded_write(kNoContainer, store, [&](sqlite::Connection& db) -> StoreResult<bool> {
    TAVO_TRY(require_utf8({{"Proposal key", key}}));
    if (dismissed) {
      return tx::run(db, "INSERT OR IGNORE INTO dismissed_proposal (day, key, dismissed_at) VALUES (?1, ?2, ?3)", day,
                     key, format_db_timestamp(ms(now)));
    }
    return tx::run(db, "DELETE FROM dismissed_proposal WHERE day = ?1 AND key = ?2", day, key);
  });
}

}  // namespace tavo_storage
