#pragma once
// The webhook service as the application opens it: its stores and data source over the
// application's store, secrets and billing defaults, its tasks on the application's runtime,
// and its HTTP client for public HTTPS destinations only. In an automation build started with
// --automation, test destinations (TAVO_TEST_DESTINATIONS) and a test CA file
// (TAVO_TEST_CA_FILE) may be given; no setting or command reaches them.
//
// Threads: any but the GTK main thread (opening reads nothing, but the service's calls block).

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/secrets/secret_store.hpp"
#include "tavo_app/services/billing.hpp"
#include "tavo_app/services/test_seam.hpp"
#include "tavo_app/services/webhooks.hpp"
#include "tavo_storage/second_connection.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_webhooks/service.hpp"

namespace tavo_app::services::webhooks_ipc {

// The service's tasks on the runtime; a runtime that is gone runs nothing.
class RuntimeTasks final : public tavo_webhooks::TaskRuntime {
 public:
  explicit RuntimeTasks(std::weak_ptr<runtime::Runtime> runtime = {}) : runtime_(std::move(runtime)) {}
  // The runtime from now on (the services start before the orchestrator hands it over).
  void attach(std::weak_ptr<runtime::Runtime> runtime);
  void spawn(std::function<void()> task) override;
  void spawn_blocking(std::function<void()> job) override;
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) override;

 private:
  std::shared_ptr<runtime::Runtime> current() const;

  mutable std::mutex mutex_;
  std::weak_ptr<runtime::Runtime> runtime_;
};

// The test seam of the delivery client, honoured only as described above.

// The seam from the environment when automation is on in a build that allows it; logged when used.
DeliveryTestSeam delivery_test_seam(bool automation);

// A client for public HTTPS only, through the seam's destinations and CA when given, its name
// lookups run by `blocking`; the text of the failure when the seam cannot be read.
tavo_core::Result<zarvo_support::net::ClientBuilder, std::string> seam_client_builder(
    const DeliveryTestSeam& seam, zarvo_support::net::BlockingRunner blocking);

// The delivery client: seam_client_builder's on the tasks' blocking pool; the text of the
// failure when it cannot be built.
tavo_webhooks::WebhookService::Client webhook_client(const DeliveryTestSeam& seam,
                                                     std::shared_ptr<tavo_webhooks::TaskRuntime> tasks);

std::shared_ptr<tavo_webhooks::WebhookService> open_webhook_store(
    const tavo_storage::Store& store, const tavo_storage::StoreLocation& target, const secrets::Secrets& secrets,
    std::shared_ptr<const SharedBillingDefaults> billing, std::shared_ptr<tavo_webhooks::TaskRuntime> tasks,
    const DeliveryTestSeam& seam);

// The retry processor's interval in the program.
inline constexpr std::chrono::seconds kRetryInterval{30};

// The orchestration's webhook service over the webhook service: change records become event
// data, the runtime is handed over at the start and the retry processor runs on it.
std::shared_ptr<services::WebhookService> webhook_dispatch(const tavo_storage::Store& store,
                                                           const tavo_storage::StoreLocation& target,
                                                           const secrets::Secrets& secrets,
                                                           std::shared_ptr<const SharedBillingDefaults> billing,
                                                           const DeliveryTestSeam& seam);

}  // namespace tavo_app::services::webhooks_ipc
