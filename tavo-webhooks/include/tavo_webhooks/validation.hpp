#pragma once
// The checks of a webhook before it is saved, in their order; the first that fails is the
// answer, in English. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/records.hpp"
#include "tavo_core/webhook_event.hpp"

namespace tavo_webhooks {

struct WebhookValidationError {
  enum class Kind { missing_field, field_too_long, invalid_url, https_required, duplicate_name };
  Kind kind = Kind::missing_field;
  std::string field;  // "Webhook name", "Webhook URL" or "Webhook events"
  std::size_t max = 0;

  // "{field} is required", "{field} is too long (maximum {max} characters)", "Invalid URL
  // format", "Webhook URL must use HTTPS", "A webhook with this name already exists".
  std::string text() const;
  friend bool operator==(const WebhookValidationError&, const WebhookValidationError&) = default;
};

// Name (trimmed, at most 100 characters untrimmed), URL (trimmed, parsed as sent, a public
// HTTPS destination), at least one event, and no other webhook (another id) of the same name in
// full lower case.
std::optional<WebhookValidationError> validate_webhook_input(std::string_view name, std::string_view url,
                                                             const std::vector<tavo_core::WebhookEvent>& events,
                                                             const std::vector<tavo_core::WebhookConfig>& existing,
                                                             std::optional<std::string_view> id);

}  // namespace tavo_webhooks
