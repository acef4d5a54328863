#pragma once
// The webhook service as the orchestration reaches it: one event with its data handed over for
// every active webhook subscribed to it. The service writes the delivery records on the
// caller's thread and delivers on the async runtime; it logs its own failures. The webhook
// commands reach the service itself through it.

#include <memory>

#include "tavo_app/runtime/runtime.hpp"
#include "tavo_core/webhook_event.hpp"
#include "tavo_storage/records.hpp"

namespace tavo_webhooks {
class WebhookService;
}

namespace tavo_app::services {

class WebhookService {
 public:
  virtual ~WebhookService() = default;
  // The data is the service's own copy of a change record's payload.
  virtual void dispatch(tavo_core::WebhookEvent event, tavo_storage::ChangeRecord::Content data) = 0;
  // Hands over the runtime its deliveries run on and starts the retry processor.
  virtual void start(std::weak_ptr<runtime::Runtime> runtime) = 0;
  // Ends the retry processor's loop; deliveries under way go on. Any thread.
  virtual void stop() = 0;
  // The webhook service behind it, for the webhook commands; none where the program has none.
  virtual std::shared_ptr<tavo_webhooks::WebhookService> service() const = 0;
};

}  // namespace tavo_app::services
