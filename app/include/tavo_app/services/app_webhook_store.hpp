#pragma once
// The webhook service's stores over the application's own: its records in the application
// database (tavo_storage::Store, new configurations through a connection of their own) and its
// signing secrets in the secret store. Both hold no state beyond their handles; every
// operation blocks and may be called from any thread but the main one.

#include <functional>

#include "tavo_app/secrets/secret_store.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_storage/second_connection.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_webhooks/stores.hpp"

namespace tavo_app::services::webhooks_ipc {

class AppWebhookStore final : public tavo_webhooks::WebhookStore {
 public:
  // `now` is read for change times and prune cutoffs; the system clock unless a test gives one.
  AppWebhookStore(tavo_storage::Store store, tavo_storage::StoreLocation target,
                  std::function<tavo_core::Instant()> now = &tavo_core::Instant::now)
      : store_(std::move(store)), target_(std::move(target)), now_(std::move(now)) {}

  tavo_webhooks::StoreResult<std::vector<tavo_core::WebhookConfig>> list_webhooks() const override;
  tavo_webhooks::StoreResult<std::optional<tavo_core::WebhookConfig>> get_webhook(std::string_view id) const override;
  tavo_webhooks::StoreResult<void> create_webhook(const tavo_core::WebhookConfig& webhook) const override;
  tavo_webhooks::StoreResult<void> update_webhook(const tavo_core::WebhookConfig& webhook) const override;
  tavo_webhooks::StoreResult<bool> delete_webhook(std::string_view id) const override;
  tavo_webhooks::StoreResult<std::vector<tavo_core::WebhookConfig>> active_webhooks_for_event(
      tavo_core::WebhookEvent event) const override;
  tavo_webhooks::StoreResult<void> create_delivery(const tavo_core::WebhookDelivery& delivery) const override;
  tavo_webhooks::StoreResult<void> update_delivery(const tavo_core::WebhookDelivery& delivery) const override;
  tavo_webhooks::StoreResult<std::vector<tavo_core::WebhookDelivery>> due_deliveries(
      tavo_core::Instant now, std::chrono::nanoseconds grace) const override;
  tavo_webhooks::StoreResult<std::int64_t> prune_deliveries(tavo_core::Instant older_than) const override;
  tavo_webhooks::StoreResult<std::vector<tavo_core::WebhookDelivery>> list_deliveries(
      std::optional<std::string_view> webhook_id, std::size_t limit) const override;

 private:
  tavo_storage::Store store_;
  tavo_storage::StoreLocation target_;
  std::function<tavo_core::Instant()> now_;
};

// Under the service "app.quabil.tavo.webhook-secret", the webhook id as the account.
class AppWebhookSecretStore final : public tavo_webhooks::WebhookSecretStore {
 public:
  explicit AppWebhookSecretStore(secrets::Secrets secrets) : secrets_(std::move(secrets)) {}
  tavo_webhooks::StoreResult<std::optional<std::string>> get(std::string_view webhook_id) const override;
  tavo_webhooks::StoreResult<void> set(std::string_view webhook_id, std::string_view secret) const override;
  tavo_webhooks::StoreResult<void> remove(std::string_view webhook_id) const override;

 private:
  secrets::WebhookSecretStore secrets_;
};

}  // namespace tavo_app::services::webhooks_ipc
