#pragma once
// The two stores the webhook service works through: its records in the application database
// and its signing secrets outside it. The application implements both. Every operation blocks
// and may be called from any thread; a failure is the underlying error's text.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"
#include "tavo_core/webhook_event.hpp"

namespace tavo_webhooks {

template <class T>
using StoreResult = tavo_core::Result<T, std::string>;

class WebhookStore {
 public:
  virtual ~WebhookStore() = default;
  // Newest created first, those without a creation time last.
  virtual StoreResult<std::vector<tavo_core::WebhookConfig>> list_webhooks() const = 0;
  virtual StoreResult<std::optional<tavo_core::WebhookConfig>> get_webhook(std::string_view id) const = 0;
  virtual StoreResult<void> create_webhook(const tavo_core::WebhookConfig& webhook) const = 0;
  // "Webhook not found" for an id without row.
  virtual StoreResult<void> update_webhook(const tavo_core::WebhookConfig& webhook) const = 0;
  // False for an id without row.
  virtual StoreResult<bool> delete_webhook(std::string_view id) const = 0;
  virtual StoreResult<std::vector<tavo_core::WebhookConfig>> active_webhooks_for_event(
      tavo_core::WebhookEvent event) const = 0;
  virtual StoreResult<void> create_delivery(const tavo_core::WebhookDelivery& delivery) const = 0;
  virtual StoreResult<void> update_delivery(const tavo_core::WebhookDelivery& delivery) const = 0;
  // The deliveries due at now (is_due with the grace), oldest created first.
  virtual StoreResult<std::vector<tavo_core::WebhookDelivery>> due_deliveries(tavo_core::Instant now,
                                                                              std::chrono::nanoseconds grace) const = 0;
  // Deletes the delivered and failed deliveries older than the cutoff; how many.
  virtual StoreResult<std::int64_t> prune_deliveries(tavo_core::Instant older_than) const = 0;
  // Newest created first, at most limit; of one webhook or of all.
  virtual StoreResult<std::vector<tavo_core::WebhookDelivery>> list_deliveries(std::optional<std::string_view> webhook_id,
                                                                               std::size_t limit) const = 0;
};

class WebhookSecretStore {
 public:
  virtual ~WebhookSecretStore() = default;
  // None when the webhook has no secret.
  virtual StoreResult<std::optional<std::string>> get(std::string_view webhook_id) const = 0;
  virtual StoreResult<void> set(std::string_view webhook_id, std::string_view secret) const = 0;
  // A missing entry counts as removed.
  virtual StoreResult<void> remove(std::string_view webhook_id) const = 0;
};

}  // namespace tavo_webhooks
