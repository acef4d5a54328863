#include "tavo_webhooks/records.hpp"

#include <algorithm>
#include <array>

namespace tavo_webhooks {
namespace {

constexpr std::array<std::string_view, 4> kStatusTexts = {"pending", "delivered", "retrying", "failed"};
constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

std::string_view status_text(DeliveryStatus status) { return kStatusTexts[static_cast<std::size_t>(status)]; }

std::optional<DeliveryStatus> delivery_status(const tavo_core::WebhookDelivery& delivery) {
  if (!delivery.status) return std::nullopt;
  for (std::size_t i = 0; i < kStatusTexts.size(); ++i) {
    if (*delivery.status == kStatusTexts[i]) return static_cast<DeliveryStatus>(i);
  }
  return std::nullopt;
}

std::string events_to_text(const std::vector<tavo_core::WebhookEvent>& events) {
  std::string text;
  for (std::uint8_t value = 0; value < tavo_core::WebhookEvent::kCount; ++value) {
    const tavo_core::WebhookEvent event(static_cast<tavo_core::WebhookEvent::Value>(value));
    if (std::find(events.begin(), events.end(), event) == events.end()) continue;
    if (!text.empty()) text += ',';
    text += event.name();
  }
  return text;
}

bool is_due(const tavo_core::WebhookDelivery& delivery, tavo_core::Instant now, std::chrono::nanoseconds grace) {
  const auto status = delivery_status(delivery);
  if (status == DeliveryStatus::pending) {
    if (!delivery.created_at) return false;
    // A grace that reaches past the earliest instant counts as none.
    const auto limit = now.plus_nanos(-std::max(grace, std::chrono::nanoseconds::zero()).count()).value_or(now);
    return *delivery.created_at < limit;
  }
  if (status == DeliveryStatus::retrying) return delivery.next_retry_at && *delivery.next_retry_at <= now;
  return false;
}

std::optional<std::int64_t> prune_days(tavo_core::Instant now, tavo_core::Instant cutoff) {
  if (cutoff >= now) return std::nullopt;
  // Whole seconds, a part second counting as one: any cutoff before now asks for one day or more.
  std::int64_t seconds = now.unix_seconds() - cutoff.unix_seconds();
  if (now.nanos() > cutoff.nanos()) ++seconds;
  return std::max<std::int64_t>(1, (seconds + kSecondsPerDay - 1) / kSecondsPerDay);
}

std::string WebhookError::text() const {
  switch (kind) {
    case Kind::not_found: return "Webhook not found";
    case Kind::invalid_url: return "Invalid webhook URL";
    case Kind::invalid_secret: return "Invalid webhook secret";
    case Kind::storage:
    case Kind::secret: return carried;
  }
  return carried;
}

}  // namespace tavo_webhooks
