#include "tavo_app/services/app_webhook_store.hpp"

#include <algorithm>

#include "tavo_webhooks/records.hpp"

namespace tavo_app::services::webhooks_ipc {
namespace {

template <class T>
tavo_webhooks::StoreResult<T> passed_on(tavo_storage::StoreResult<T> result) {
  if (!result) return tavo_core::err(result.error().message());
  if constexpr (std::is_void_v<T>) {
    return tavo_core::ok;
  } else {
    return std::move(*result);
  }
}

}  // namespace

tavo_webhooks::StoreResult<std::vector<tavo_core::WebhookConfig>> AppWebhookStore::list_webhooks() const {
  return passed_on(store_.list_webhooks());
}

tavo_webhooks::StoreResult<std::optional<tavo_core::WebhookConfig>> AppWebhookStore::get_webhook(
    std::string_view id) const {
  return passed_on(store_.get_webhook(id));
}

tavo_webhooks::StoreResult<void> AppWebhookStore::create_webhook(const tavo_core::WebhookConfig& webhook) const {
  // The insert runs on a connection of its own: a store that refuses every statement (a restore
  // that could reopen no data) refuses it too, instead of its file being written past it.
  if (auto refused = store_.lock_connection()->refusal()) {
    return tavo_core::err(tavo_storage::StoreError(std::move(*refused)).message());
  }
  return tavo_storage::insert_webhook(target_, webhook);
}

tavo_webhooks::StoreResult<void> AppWebhookStore::update_webhook(const tavo_core::WebhookConfig& webhook) const {
  tavo_storage::WebhookInput input;
  input.name = webhook.name.value_or("");
  input.url = webhook.url.value_or("");
  input.events = webhook.events.value_or("");
  input.is_active = webhook.is_active;
  input.retry_attempts = webhook.retry_attempts;
  input.timeout = webhook.timeout;
  auto saved = store_.save_webhook(webhook.id, input, webhook.updated_at.value_or(now_()));
  if (!saved) return tavo_core::err(saved.error().message());
  return tavo_core::ok;
}

tavo_webhooks::StoreResult<bool> AppWebhookStore::delete_webhook(std::string_view id) const {
  return passed_on(store_.delete_webhook(id));
}

tavo_webhooks::StoreResult<std::vector<tavo_core::WebhookConfig>> AppWebhookStore::active_webhooks_for_event(
    tavo_core::WebhookEvent event) const {
  return passed_on(store_.webhooks_for_event(event));
}

tavo_webhooks::StoreResult<void> AppWebhookStore::create_delivery(const tavo_core::WebhookDelivery& delivery) const {
  return passed_on(store_.write_webhook_delivery(delivery));
}

tavo_webhooks::StoreResult<void> AppWebhookStore::update_delivery(const tavo_core::WebhookDelivery& delivery) const {
  return passed_on(store_.write_webhook_delivery(delivery));
}

tavo_webhooks::StoreResult<std::vector<tavo_core::WebhookDelivery>> AppWebhookStore::due_deliveries(
    tavo_core::Instant now, std::chrono::nanoseconds grace) const {
  auto rows = store_.due_webhook_deliveries(now);
  if (!rows) return tavo_core::err(rows.error().message());
  std::erase_if(*rows, [&](const tavo_core::WebhookDelivery& row) { return !tavo_webhooks::is_due(row, now, grace); });
  return std::move(*rows);
}

tavo_webhooks::StoreResult<std::int64_t> AppWebhookStore::prune_deliveries(tavo_core::Instant older_than) const {
  const auto now = now_();
  const auto days = tavo_webhooks::prune_days(now, older_than);
  if (!days) return std::int64_t{0};
  return passed_on(store_.prune_webhook_deliveries(*days, now));
}

tavo_webhooks::StoreResult<std::vector<tavo_core::WebhookDelivery>> AppWebhookStore::list_deliveries(
    std::optional<std::string_view> webhook_id, std::size_t limit) const {
  if (webhook_id) return passed_on(store_.webhook_deliveries(*webhook_id, limit));
  auto webhooks = store_.list_webhooks();
  if (!webhooks) return tavo_core::err(webhooks.error().message());
  std::vector<tavo_core::WebhookDelivery> merged;
  for (const auto& webhook : *webhooks) {
    auto rows = store_.webhook_deliveries(webhook.id, limit);
    if (!rows) return tavo_core::err(rows.error().message());
    merged.insert(merged.end(), std::make_move_iterator(rows->begin()), std::make_move_iterator(rows->end()));
  }
  std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) {
    if (!a.created_at || !b.created_at) return a.created_at.has_value() && !b.created_at.has_value();
    return *a.created_at > *b.created_at;
  });
  if (merged.size() > limit) merged.resize(limit);
  return merged;
}

tavo_webhooks::StoreResult<std::optional<std::string>> AppWebhookSecretStore::get(std::string_view webhook_id) const {
  return secrets_.get(webhook_id);
}

tavo_webhooks::StoreResult<void> AppWebhookSecretStore::set(std::string_view webhook_id, std::string_view secret) const {
  return secrets_.set(webhook_id, secret);
}

tavo_webhooks::StoreResult<void> AppWebhookSecretStore::remove(std::string_view webhook_id) const {
  return secrets_.remove(webhook_id);
}

}  // namespace tavo_app::services::webhooks_ipc
