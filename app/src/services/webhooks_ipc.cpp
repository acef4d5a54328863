#include "tavo_app/services/webhooks_ipc.hpp"

#include "tavo_core/log.hpp"
#include "tavo_core/webhook_event.hpp"

namespace tavo_app::services::webhooks_ipc {
namespace {

ipc::WebhookLastDelivery last_delivery_of(const tavo_core::WebhookDelivery& delivery) {
  // A delivery not yet attempted is shown at its creation.
  return ipc::WebhookLastDelivery{tavo_core::delivery_status_of(delivery.status).value_or(tavo_core::DeliveryStatus::pending),
                                  delivery.response_code,
                                  delivery.last_attempt_at ? delivery.last_attempt_at : delivery.created_at};
}

}  // namespace

std::vector<ipc::WebhookSummary> webhook_views(const std::vector<tavo_core::WebhookConfig>& configs,
                                               const WebhookStore& store) {
  std::vector<ipc::WebhookSummary> views;
  views.reserve(configs.size());
  bool secrets_readable = true;
  for (const auto& config : configs) {
    bool has_secret = false;
    if (secrets_readable) {
      auto secret = store.has_secret(config);
      if (secret) {
        has_secret = *secret;
      } else {
        tavo_core::log::warn(kLogTarget, "webhook list: credential store unreadable, hasSecret unknown: {}",
                             secret.error());
        secrets_readable = false;
      }
    }
    ipc::WebhookSummary view;
    view.id = config.id;
    view.name = config.name;
    view.url = config.url;
    view.events = tavo_core::events_from_text(config.events);
    view.is_active = config.is_active;
    view.retry_attempts = config.retry_attempts;
    view.timeout_ms = config.timeout;
    view.has_secret = has_secret;
    view.created_at = config.created_at;
    view.updated_at = config.updated_at;
    if (auto delivery = store.latest_delivery(config.id)) view.last_delivery = last_delivery_of(*delivery);
    views.push_back(std::move(view));
  }
  return views;
}

}  // namespace tavo_app::services::webhooks_ipc
