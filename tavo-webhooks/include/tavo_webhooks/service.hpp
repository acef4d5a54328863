#pragma once
// The webhook service: dispatch builds the event's body once and records one pending delivery
// of it per subscribed webhook and starts its attempt; the retry processor prunes old deliveries
// at its start and then, every interval, attempts the deliveries that have come due and fails
// those whose webhook is gone.
// An in-flight set keeps one delivery from being attempted twice at once. Deliveries go out
// through the one HTTP client built at construction; every attempt writes its result back.
//
// Threads: every member may be called from any thread but the GTK main thread: dispatch and
// process_due_deliveries block on the store. Attempts run on the runtime; the service is shared
// by every attempt it starts, which each keep it alive until they end.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"
#include "tavo_core/webhook_event.hpp"
#include "tavo_webhooks/delivery.hpp"
#include "tavo_webhooks/payload.hpp"
#include "tavo_webhooks/records.hpp"
#include "tavo_webhooks/stores.hpp"
#include "tavo_webhooks/task_runtime.hpp"
#include "zarvo_support/net/client.hpp"

namespace tavo_webhooks {

// What a save does with the signing secret: leave the entry, remove it, or store a new text.
struct SecretChange {
  enum class Kind { keep, clear, set };
  Kind kind = Kind::keep;
  std::string text;  // for set

  static SecretChange keep() { return {}; }
  static SecretChange clear() { return {Kind::clear, {}}; }
  static SecretChange set(std::string text) { return {Kind::set, std::move(text)}; }
};

// A webhook as the user entered it; the limits are applied when it is stored.
struct WebhookEdit {
  std::string name;
  std::string url;
  std::vector<tavo_core::WebhookEvent> events;
  bool is_active = true;
  std::int32_t retry_attempts = 3;
  std::int32_t timeout = 30000;  // milliseconds
  SecretChange secret;
};

inline constexpr std::int32_t kMaxRetryAttempts = 10;
inline constexpr std::int32_t kMinTimeoutMs = 1000;
inline constexpr std::int32_t kMaxTimeoutMs = 300000;

// Sets name, URL, events, activity, retries (0..10) and timeout (1000..300000 ms) from the edit;
// the id, the times and the legacy secret stay.
void apply_webhook_input(tavo_core::WebhookConfig& webhook, const WebhookEdit& edit);

inline constexpr std::chrono::seconds kPendingGrace{120};
inline constexpr std::int64_t kPruneAgeDays = 30;

class WebhookService : public std::enable_shared_from_this<WebhookService> {
 public:
  using Client = std::variant<std::shared_ptr<zarvo_support::net::HttpClient>, std::string>;  // or why none

  // The deliveries' client, or the text of the error that kept it from being built.
  static std::shared_ptr<WebhookService> create(std::shared_ptr<const WebhookStore> store,
                                                std::shared_ptr<const WebhookSecretStore> secrets,
                                                std::shared_ptr<const payload::WebhookDataSource> data, Client client);

  void set_runtime(std::shared_ptr<TaskRuntime> runtime);

  // Records and starts the deliveries of one event; how many attempts were started.
  std::size_t dispatch(tavo_core::WebhookEvent event, const payload::WebhookData& data);

  // Starts the processor unless it runs; the interval must be above zero.
  void start_retry_processor(std::chrono::milliseconds interval);
  // Ends the processor's loop; attempts already started go on.
  void stop_retry_processor();

  // One run of the processor at `now`: attempts the due deliveries and waits for them to end.
  void process_due_deliveries(tavo_core::Instant now);
  std::int64_t prune_old_deliveries(std::int64_t days, tavo_core::Instant now);

  // The secret of the webhook: the secret store's entry, else the legacy value carried in the
  // record (moved into the secret store then). WebhookError::secret when the store cannot be read
  // and no legacy value helps.
  tavo_core::Result<std::optional<std::string>, WebhookError> webhook_secret(const tavo_core::WebhookConfig& webhook) const;

  // The configuration operations. The secret store is changed before the database row, and
  // put back when the row cannot be written; a deleted webhook's entry goes after its row.
  tavo_core::Result<tavo_core::WebhookConfig, WebhookError> create_webhook(const WebhookEdit& edit) const;
  tavo_core::Result<tavo_core::WebhookConfig, WebhookError> update_webhook(std::string_view id,
                                                                           const WebhookEdit& edit) const;
  tavo_core::Result<void, WebhookError> delete_webhook(std::string_view id) const;

  std::optional<tavo_core::WebhookDelivery> latest_delivery(std::string_view webhook_id) const;

  const WebhookStore& store() const { return *store_; }
  const Client& client() const { return client_; }

  // Whether the delivery is in flight now.
  bool in_flight(const std::string& delivery_id) const;

 private:
  class Mark;
  WebhookService() = default;

  std::shared_ptr<TaskRuntime> runtime() const;
  std::shared_ptr<Mark> claim(const std::string& delivery_id);
  void release(const std::string& delivery_id);
  // Runs one attempt; `done` is called once it has written its result (or was dropped).
  void attempt(tavo_core::WebhookConfig webhook, tavo_core::WebhookDelivery delivery, std::shared_ptr<Mark> mark,
               std::function<void()> done);
  // Writes the attempt's result under the delivery lock; the attempt holds its mark until after.
  void finish(const tavo_core::WebhookConfig& webhook, tavo_core::WebhookDelivery delivery,
              tavo_core::Result<long, DeliveryError> outcome);

  std::shared_ptr<const WebhookStore> store_;
  std::shared_ptr<const WebhookSecretStore> secrets_;
  std::shared_ptr<const payload::WebhookDataSource> data_;
  Client client_;

  mutable std::mutex in_flight_mutex_;
  std::set<std::string> in_flight_;
  std::mutex retry_mutex_;
  std::shared_ptr<std::atomic<bool>> retry_running_;  // the running loop's flag; false asks it to end
  mutable std::mutex runtime_mutex_;
  std::shared_ptr<TaskRuntime> runtime_;
  std::mutex delivery_mutex_;
};

}  // namespace tavo_webhooks
