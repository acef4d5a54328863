#pragma once
// What the webhook commands do on the application side, over the webhook service: the list
// with each webhook's secret flag and newest delivery, the deliveries, a save that validates
// before the service stores it, and a delete. Each answers with its value or the one text that
// rejects the command; none writes anything itself (the service keeps record and secret in step);
// and the test delivery, which reports how the receiver answered.
//
// Threads: any but the GTK main thread; every call blocks on the store and the secret store.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_app/services/webhook_store.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"
#include "tavo_webhooks/service.hpp"

namespace tavo_app::services::webhooks_ipc {

template <class T>
using CommandResult = tavo_core::Result<T, std::string>;

// The list's reads of the service: a webhook has a secret when a non-empty one is stored.
class ServiceWebhookViews final : public WebhookStore {
 public:
  explicit ServiceWebhookViews(const tavo_webhooks::WebhookService& service) : service_(service) {}
  tavo_core::Result<bool, std::string> has_secret(const tavo_core::WebhookConfig& webhook) const override;
  std::optional<tavo_core::WebhookDelivery> latest_delivery(std::string_view webhook_id) const override;

 private:
  const tavo_webhooks::WebhookService& service_;
};

// The edit a save hands to the service: name, URL and events as sent; no secret keeps the
// current one, an empty one removes it, any other text is stored as sent.
tavo_webhooks::WebhookEdit webhook_edit(const ipc::WebhookInput& input);

CommandResult<std::vector<ipc::WebhookSummary>> list_webhooks(const tavo_webhooks::WebhookService& service);

// An empty id lists every webhook's; the limit is held to 1..500.
CommandResult<std::vector<ipc::WebhookDeliveryView>> list_webhook_deliveries(
    const tavo_webhooks::WebhookService& service, const std::optional<std::string>& webhook_id, std::int32_t limit);

inline constexpr std::size_t kMaxDeliveriesListed = 500;

// The saved webhook's id. An id matching a stored one in other ASCII letter case saves that one.
CommandResult<std::string> save_webhook(const tavo_webhooks::WebhookService& service, const ipc::WebhookInput& input);

CommandResult<void> delete_webhook(const tavo_webhooks::WebhookService& service, std::string_view id);

// One unsigned test POST to the webhook at `now`; nothing is stored. Rejects only when the
// webhook cannot be read; every answer or failure of the request is the result's kind. `done`
// is called once: in this call when nothing is sent, else on the client's thread once the answer
// is in (it must not block). The store read blocks this call.
using TestDone = std::function<void(CommandResult<ipc::WebhookTestResult> result)>;
void test_webhook(const tavo_webhooks::WebhookService& service, std::string_view id, tavo_core::Instant now,
                  TestDone done);

}  // namespace tavo_app::services::webhooks_ipc
