// Store methods of webhook configurations and their delivery log. They never reach the suite.

#include <limits>

#include <fmt/format.h>

#include "bookkeeping_tx.hpp"
#include "ops/rows.hpp"
#include "row_queries.hpp"
#include "rows.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_storage {

namespace {

using tavo_core::format_db_timestamp;
using tavo_core::Instant;

// A pending delivery is left to its first attempt for this long before the retry pass takes it.
constexpr std::int64_t kPendingGraceSeconds = 120;
constexpr std::int64_t kSecondsPerDay = 86'400;

const std::set<ChangeArea> kConfigs = {ChangeArea::WebhookConfigs};
const std::set<ChangeArea> kDeliveries = {ChangeArea::WebhookDeliveries};

Instant seconds_before(Instant t, std::int64_t seconds) { return t.plus_seconds(-seconds).value_or(t); }

}  // namespace

StoreResult<std::vector<tavo_core::WebhookConfig>> Store::list_webhooks() const {
  auto connection = lock_connection();
  return tx::query_rows(*connection,
                        fmt::format("SELECT {} FROM webhook_config ORDER BY created_at DESC", rows::WEBHOOK_COLUMNS),
                        rows::map_webhook_row);
}

StoreResult<std::optional<tavo_core::WebhookConfig>> Store::get_webhook(std::string_view id) const {
  auto connection = lock_connection();
  return ops::get_webhook(*connection, id);
}

StoreResult<std::vector<tavo_core::WebhookConfig>> Store::webhooks_for_event(tavo_core::WebhookEvent event) const {
  std::vector<tavo_core::WebhookConfig> candidates;
  {
    auto connection = lock_connection();
    // The pattern is a bound parameter; LIKE only narrows, the item check below decides.
    TAVO_ASSIGN_OR_RETURN(
        candidates,
        tx::query_rows(*connection,
                       fmt::format("SELECT {} FROM webhook_config WHERE is_active = 1 AND events LIKE ?1",
                                   rows::WEBHOOK_COLUMNS),
                       rows::map_webhook_row, fmt::format("%{}%", event.name())));
  }
  std::vector<tavo_core::WebhookConfig> subscribed;
  for (auto& webhook : candidates) {
    std::optional<std::string_view> events;
    if (webhook.events) events = *webhook.events;
    if (tavo_core::webhook_subscribes_to(events, event)) subscribed.push_back(std::move(webhook));
  }
  return subscribed;
}

StoreResult<tavo_core::WebhookConfig> Store::save_webhook(std::string_view id, const WebhookInput& input,
                                                          Instant now) const {
  return db::deliver(*this, save_webhook_tx(*this, id, input, now), kConfigs);
}

StoreResult<bool> Store::delete_webhook(std::string_view id) const {
  auto deleted = db::deliver(*this, delete_webhook_tx(*this, id), {ChangeArea::WebhookConfigs, ChangeArea::WebhookDeliveries});
  if (deleted) return true;
  // The transaction refuses an unknown id; to the caller that is simply nothing deleted.
  if (deleted.error().webhook() && *deleted.error().webhook() == WebhookError::NotFound) return false;
  return tavo_core::err(std::move(deleted).error());
}

StoreStatus Store::write_webhook_delivery(const tavo_core::WebhookDelivery& delivery) const {
  TAVO_TRY(db::deliver(*this, write_webhook_delivery_tx(*this, delivery), kDeliveries));
  return tavo_core::ok;
}

StoreResult<std::vector<tavo_core::WebhookDelivery>> Store::due_webhook_deliveries(Instant now) const {
  auto connection = lock_connection();
  return tx::query_rows(*connection,
                        fmt::format("SELECT {} FROM webhook_delivery WHERE (status = 'retrying' AND next_retry_at <= "
                                    "?1) OR (status = 'pending' AND created_at < ?2) ORDER BY created_at ASC",
                                    rows::DELIVERY_COLUMNS),
                        rows::map_delivery_row, format_db_timestamp(now),
                        format_db_timestamp(seconds_before(now, kPendingGraceSeconds)));
}

StoreResult<std::vector<tavo_core::WebhookDelivery>> Store::webhook_deliveries(std::string_view webhook_id,
                                                                               std::size_t limit) const {
  auto connection = lock_connection();
  return tx::query_rows(*connection,
                        fmt::format("SELECT {} FROM webhook_delivery WHERE webhook_id = ?1 ORDER BY created_at DESC "
                                    "LIMIT {}",
                                    rows::DELIVERY_COLUMNS, limit),
                        rows::map_delivery_row, webhook_id);
}

StoreResult<std::int64_t> Store::prune_webhook_deliveries(std::int64_t days, Instant now) const {
  // A retention beyond the millisecond range of the clock prunes nothing rather than everything.
  constexpr std::int64_t kMaxDays = std::numeric_limits<std::int64_t>::max() / (kSecondsPerDay * 1000);
  if (days > kMaxDays || days < -kMaxDays) return std::int64_t{0};
  auto cutoff = now.plus_seconds(-days * kSecondsPerDay);
  if (!cutoff) return std::int64_t{0};
  return db::deliver(*this, prune_webhook_deliveries_tx(*this, *cutoff), kDeliveries);
}

}  // namespace tavo_storage
