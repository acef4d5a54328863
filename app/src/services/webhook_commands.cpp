#include "tavo_app/services/webhook_commands.hpp"

#include <algorithm>

#include "tavo_app/services/webhooks_ipc.hpp"
#include "tavo_core/log.hpp"
#include "tavo_webhooks/validation.hpp"

namespace tavo_app::services::webhooks_ipc {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

ipc::WebhookDeliveryView delivery_view(tavo_core::WebhookDelivery delivery) {
  ipc::WebhookDeliveryView view;
  view.id = std::move(delivery.id);
  view.webhook_id = std::move(delivery.webhook_id);
  view.event = std::move(delivery.event);
  view.status = tavo_core::delivery_status_of(delivery.status);
  view.attempts = delivery.attempts;
  view.response_code = delivery.response_code;
  view.response_body = std::move(delivery.response_body);
  view.created_at = delivery.created_at;
  view.last_attempt_at = delivery.last_attempt_at;
  view.next_retry_at = delivery.next_retry_at;
  return view;
}

}  // namespace

tavo_core::Result<bool, std::string> ServiceWebhookViews::has_secret(const tavo_core::WebhookConfig& webhook) const {
  auto secret = service_.webhook_secret(webhook);
  if (!secret) return tavo_core::err(secret.error().text());
  return secret->has_value() && !(*secret)->empty();
}

std::optional<tavo_core::WebhookDelivery> ServiceWebhookViews::latest_delivery(std::string_view webhook_id) const {
  return service_.latest_delivery(webhook_id);
}

tavo_webhooks::WebhookEdit webhook_edit(const ipc::WebhookInput& input) {
  tavo_webhooks::WebhookEdit edit;
  edit.name = input.name;
  edit.url = input.url;
  edit.events = input.events;
  edit.is_active = input.is_active;
  edit.retry_attempts = input.retry_attempts;
  edit.timeout = input.timeout_ms;
  if (!input.secret) {
    edit.secret = tavo_webhooks::SecretChange::keep();
  } else if (input.secret->empty()) {
    edit.secret = tavo_webhooks::SecretChange::clear();
  } else {
    edit.secret = tavo_webhooks::SecretChange::set(*input.secret);
  }
  return edit;
}

CommandResult<std::vector<ipc::WebhookSummary>> list_webhooks(const tavo_webhooks::WebhookService& service) {
  auto configs = service.store().list_webhooks();
  if (!configs) return tavo_core::err(configs.error());
  return webhook_views(*configs, ServiceWebhookViews(service));
}

CommandResult<std::vector<ipc::WebhookDeliveryView>> list_webhook_deliveries(
    const tavo_webhooks::WebhookService& service, const std::optional<std::string>& webhook_id, std::int32_t limit) {
  std::optional<std::string_view> id;
  if (webhook_id && !webhook_id->empty()) id = *webhook_id;
  // A negative limit is held like zero: at least one row is asked for.
  const std::size_t rows =
      limit <= 0 ? 1 : std::min<std::size_t>(static_cast<std::size_t>(limit), kMaxDeliveriesListed);
  auto deliveries = service.store().list_deliveries(id, rows);
  if (!deliveries) return tavo_core::err(deliveries.error());
  std::vector<ipc::WebhookDeliveryView> views;
  views.reserve(deliveries->size());
  for (auto& delivery : *deliveries) views.push_back(delivery_view(std::move(delivery)));
  return views;
}

CommandResult<std::string> save_webhook(const tavo_webhooks::WebhookService& service, const ipc::WebhookInput& input) {
  auto existing = service.store().list_webhooks();
  if (!existing) return tavo_core::err(existing.error());
  std::optional<std::string> id;
  if (input.id && !input.id->empty()) {
    id = *input.id;
    for (const auto& webhook : *existing) {
      if (ascii_equal_ignoring_case(webhook.id, *input.id)) {
        id = webhook.id;
        break;
      }
    }
  }
  if (auto refused = tavo_webhooks::validate_webhook_input(input.name, input.url, input.events, *existing,
                                                           id ? std::optional<std::string_view>(*id) : std::nullopt))
    return tavo_core::err(refused->text());
  const auto edit = webhook_edit(input);
  auto saved = id ? service.update_webhook(*id, edit) : service.create_webhook(edit);
  if (!saved && saved.error().kind == tavo_webhooks::WebhookError::Kind::secret)
    return tavo_core::err("Webhook secret unavailable: " + saved.error().text());
  if (!saved) return tavo_core::err(saved.error().text());
  tavo_core::log::info(kLogTarget, "webhook saved {} ({} events)", saved->id, input.events.size());
  return saved->id;
}

CommandResult<void> delete_webhook(const tavo_webhooks::WebhookService& service, std::string_view id) {
  if (auto deleted = service.delete_webhook(id); !deleted) return tavo_core::err(deleted.error().text());
  tavo_core::log::info(kLogTarget, "webhook deleted (explicit) {}", id);
  return tavo_core::ok;
}

void test_webhook(const tavo_webhooks::WebhookService& service, std::string_view id, tavo_core::Instant now,
                  TestDone done) {
  using Kind = ipc::WebhookTestKind;
  auto found = service.store().get_webhook(id);
  if (!found) return done(tavo_core::err(tavo_webhooks::WebhookError::storage(found.error()).text()));
  if (!*found) return done(tavo_core::err(tavo_webhooks::WebhookError::not_found().text()));
  auto request = tavo_webhooks::test_request(**found, now);
  if (!request) return done(ipc::WebhookTestResult{Kind::invalid_url, std::nullopt, std::nullopt});
  const auto* client = std::get_if<std::shared_ptr<zarvo_support::net::HttpClient>>(&service.client());
  if (client == nullptr)
    return done(ipc::WebhookTestResult{Kind::error, std::nullopt, std::get<std::string>(service.client())});
  (*client)->send(std::move(*request), [done = std::move(done)](zarvo_support::net::HttpResult answer) {
    if (!answer)
      return done(ipc::WebhookTestResult{Kind::error, std::nullopt, tavo_webhooks::describe_http_error(answer.error())});
    const auto status = static_cast<std::int32_t>(answer->status);
    done(ipc::WebhookTestResult{status >= 200 && status <= 299 ? Kind::success : Kind::http_error, status, std::nullopt});
  });
}

}  // namespace tavo_app::services::webhooks_ipc
