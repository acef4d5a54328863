#pragma once
// What the webhook service keeps and how it fails: the states of a delivery, the stored events
// text, when a delivery is due, and WebhookError with its texts. Pure; any thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/webhook_event.hpp"

namespace tavo_webhooks {

inline constexpr std::string_view kLogTarget = "tavo_webhooks";

enum class DeliveryStatus { pending, delivered, retrying, failed };

// "pending", "delivered", "retrying", "failed".
std::string_view status_text(DeliveryStatus status);
// The delivery's status: its stored text exactly (lower case), else none.
std::optional<DeliveryStatus> delivery_status(const tavo_core::WebhookDelivery& delivery);

// The events' names joined by "," in the fixed order of the events, each once.
std::string events_to_text(const std::vector<tavo_core::WebhookEvent>& events);

// A pending delivery created earlier than now minus the grace, or a retrying one whose retry
// time is not later than now. A grace too large for a time difference counts as zero.
bool is_due(const tavo_core::WebhookDelivery& delivery, tavo_core::Instant now, std::chrono::nanoseconds grace);

// The whole days before now that a prune cutoff asks for: the time from the cutoff to now in
// days, rounded up, so a cutoff 11 hours ago keeps what is younger than a day. None for a cutoff
// at or after now: nothing is old enough to go.
std::optional<std::int64_t> prune_days(tavo_core::Instant now, tavo_core::Instant cutoff);

struct WebhookError {
  enum class Kind { not_found, invalid_url, invalid_secret, storage, secret };
  Kind kind = Kind::storage;
  std::string carried;  // for storage and secret

  static WebhookError not_found() { return {Kind::not_found, {}}; }
  static WebhookError invalid_url() { return {Kind::invalid_url, {}}; }
  static WebhookError invalid_secret() { return {Kind::invalid_secret, {}}; }
  static WebhookError storage(std::string text) { return {Kind::storage, std::move(text)}; }
  static WebhookError secret(std::string text) { return {Kind::secret, std::move(text)}; }

  // "Webhook not found", "Invalid webhook URL", "Invalid webhook secret", or the carried text.
  std::string text() const;
  friend bool operator==(const WebhookError&, const WebhookError&) = default;
};

}  // namespace tavo_webhooks
