#pragma once
// What the webhook list reads of the webhook service's store: whether a webhook has a signing
// secret, and its newest delivery. The webhook service implements it.

#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::services {

class WebhookStore {
 public:
  virtual ~WebhookStore() = default;
  // Whether a secret is stored for the webhook, or the credential store's failure text. The
  // secret itself stays inside the store.
  virtual tavo_core::Result<bool, std::string> has_secret(const tavo_core::WebhookConfig& webhook) const = 0;
  // The newest delivery of the webhook; none also when the read failed.
  virtual std::optional<tavo_core::WebhookDelivery> latest_delivery(std::string_view webhook_id) const = 0;
};

}  // namespace tavo_app::services
