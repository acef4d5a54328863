#include "tavo_webhooks/service.hpp"

#include <algorithm>
#include <condition_variable>
#include <vector>

#include "tavo_core/log.hpp"
#include "tavo_core/random_uuid.hpp"

namespace tavo_webhooks {
namespace {

std::string new_delivery_id() { return tavo_core::random_uuid_text(); }

std::string name_of(const tavo_core::WebhookConfig& webhook) { return webhook.name.value_or("Unnamed"); }

std::string seconds_text(std::chrono::milliseconds interval) {
  if (interval.count() % 1000 == 0) return std::to_string(interval.count() / 1000);
  std::string text = std::to_string(interval.count() / 1000) + "." + std::to_string(1000 + interval.count() % 1000).substr(1);
  while (text.back() == '0') text.pop_back();
  return text;
}

// Counts the attempts of one run down to their end.
class RunLatch {
 public:
  explicit RunLatch(std::size_t count) : left_(count) {}
  void arrive() {
    std::lock_guard lock(mutex_);
    if (left_ > 0 && --left_ == 0) ended_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  std::size_t left_;
};

// Calls `done` once, when the last copy goes: an attempt dropped unfinished still counts.
struct OnEnd {
  explicit OnEnd(std::function<void()> done) : done_(std::move(done)) {}
  ~OnEnd() {
    if (done_) done_();
  }
  OnEnd(const OnEnd&) = delete;
  OnEnd& operator=(const OnEnd&) = delete;

 private:
  std::function<void()> done_;
};

}  // namespace

// One claimed delivery id; released when the last holder lets go, so an attempt that is dropped
// unfinished frees its delivery too.
class WebhookService::Mark {
 public:
  Mark(std::shared_ptr<WebhookService> service, std::string id) : service_(std::move(service)), id_(std::move(id)) {}
  ~Mark() { service_->release(id_); }
  Mark(const Mark&) = delete;
  Mark& operator=(const Mark&) = delete;

 private:
  std::shared_ptr<WebhookService> service_;
  std::string id_;
};

std::shared_ptr<WebhookService> WebhookService::create(std::shared_ptr<const WebhookStore> store,
                                                       std::shared_ptr<const WebhookSecretStore> secrets,
                                                       std::shared_ptr<const payload::WebhookDataSource> data,
                                                       Client client) {
  std::shared_ptr<WebhookService> service(new WebhookService());
  service->store_ = std::move(store);
  service->secrets_ = std::move(secrets);
  service->data_ = std::move(data);
  service->client_ = std::move(client);
  return service;
}

void WebhookService::set_runtime(std::shared_ptr<TaskRuntime> runtime) {
  std::lock_guard lock(runtime_mutex_);
  runtime_ = std::move(runtime);
}

std::shared_ptr<TaskRuntime> WebhookService::runtime() const {
  std::lock_guard lock(runtime_mutex_);
  return runtime_;
}

std::shared_ptr<WebhookService::Mark> WebhookService::claim(const std::string& delivery_id) {
  {
    std::lock_guard lock(in_flight_mutex_);
    if (!in_flight_.insert(delivery_id).second) return nullptr;
  }
  return std::make_shared<Mark>(shared_from_this(), delivery_id);
}

void WebhookService::release(const std::string& delivery_id) {
  std::lock_guard lock(in_flight_mutex_);
  in_flight_.erase(delivery_id);
}

bool WebhookService::in_flight(const std::string& delivery_id) const {
  std::lock_guard lock(in_flight_mutex_);
  return in_flight_.contains(delivery_id);
}

std::size_t WebhookService::dispatch(tavo_core::WebhookEvent event, const payload::WebhookData& data) {
  tavo_core::log::debug(kLogTarget, "Triggering webhook for event: {}", event.name());
  auto webhooks = store_->active_webhooks_for_event(event);
  if (!webhooks) {
    tavo_core::log::error(kLogTarget, "Failed to find active webhooks for event {}: {}", event.name(), webhooks.error());
    return 0;
  }
  tavo_core::log::debug(kLogTarget, "Found {} active webhook(s) for event: {}", webhooks->size(), event.name());
  if (webhooks->empty()) return 0;
  const auto tasks = runtime();
  // One body for every receiver: it holds nothing of the webhook, and its amounts are read once.
  const auto at = tavo_core::Instant::now();
  const auto body = payload::build_payload(event, data, *data_, at);
  std::size_t started = 0;
  for (const auto& webhook : *webhooks) {
    tavo_core::WebhookDelivery delivery;
    delivery.id = new_delivery_id();
    delivery.webhook_id = webhook.id;
    delivery.event = std::string(event.name());
    delivery.created_at = at;
    // A body that could not be written is no delivery: the record says so and nothing is sent.
    delivery.status = std::string(status_text(body ? DeliveryStatus::pending : DeliveryStatus::failed));
    delivery.payload = body ? *body : std::string();
    if (auto stored = store_->create_delivery(delivery); !stored) {
      tavo_core::log::error(kLogTarget, "Failed to create delivery record for webhook {}: {}", name_of(webhook),
                            stored.error());
      continue;
    }
    if (!body) continue;
    if (!tasks) {
      tavo_core::log::error(kLogTarget, "No async runtime — delivery {} stays pending for the retry processor", delivery.id);
      continue;
    }
    auto mark = claim(delivery.id);
    if (!mark) continue;
    tasks->spawn([self = shared_from_this(), webhook, delivery, mark]() mutable {
      self->attempt(std::move(webhook), std::move(delivery), std::move(mark), {});
    });
    ++started;
  }
  return started;
}

void WebhookService::attempt(tavo_core::WebhookConfig webhook, tavo_core::WebhookDelivery delivery,
                             std::shared_ptr<Mark> mark, std::function<void()> done) {
  auto end = std::make_shared<OnEnd>(std::move(done));
  const auto* client = std::get_if<std::shared_ptr<zarvo_support::net::HttpClient>>(&client_);
  if (client == nullptr) {
    finish(webhook, std::move(delivery),
           tavo_core::err(DeliveryError{DeliveryError::Kind::network, 0, std::get<std::string>(client_)}));
    return;
  }
  const auto tasks = runtime();
  if (!tasks) return;  // dropped: the record keeps what the database holds
  tasks->spawn_blocking([self = shared_from_this(), webhook = std::move(webhook), delivery = std::move(delivery),
                         mark = std::move(mark), http = *client, end]() mutable {
    auto secret = self->webhook_secret(webhook);
    if (!secret) {
      self->finish(webhook, std::move(delivery),
                   tavo_core::err(DeliveryError{DeliveryError::Kind::secret_unavailable, 0, secret.error().text()}));
      return;
    }
    auto request = delivery_request(webhook, delivery, *secret);
    if (!request) {
      self->finish(webhook, std::move(delivery), tavo_core::err(request.error()));
      return;
    }
    http->send(std::move(*request), [self, webhook, delivery, mark, end](zarvo_support::net::HttpResult answer) mutable {
      // A client that ended first dropped the attempt: nothing is written.
      if (!answer && answer.error().kind == zarvo_support::net::HttpFailure::Kind::stopped) return;
      // The store write blocks: it goes to the pool, off the client's thread.
      const auto tasks = self->runtime();
      if (!tasks) return;
      tasks->spawn_blocking([self, webhook = std::move(webhook), delivery = std::move(delivery), mark = std::move(mark),
                             outcome = answer_outcome(answer), end]() mutable {
        self->finish(webhook, std::move(delivery), std::move(outcome));
      });
    });
  });
}

void WebhookService::finish(const tavo_core::WebhookConfig& webhook, tavo_core::WebhookDelivery delivery,
                            tavo_core::Result<long, DeliveryError> outcome) {
  const std::string name = name_of(webhook);
  if (outcome) {
    record_delivered(delivery, *outcome);
    tavo_core::log::info(kLogTarget, "Delivery successful to {}, status: {}", name, *outcome);
  } else {
    if (outcome.error().kind == DeliveryError::Kind::http)
      tavo_core::log::warn(kLogTarget, "HTTP error {} for webhook {}", outcome.error().status, name);
    const bool final = record_failed(delivery, outcome.error(), webhook.retry_attempts, tavo_core::Instant::now());
    tavo_core::log::error(kLogTarget, "Delivery failed (attempt {}/{}) for {}: {}", delivery.attempts,
                          webhook.retry_attempts, name, outcome.error().text());
    if (final)
      tavo_core::log::error(kLogTarget, "Max retry attempts reached for webhook {}. Delivery failed permanently.", name);
  }
  std::lock_guard lock(delivery_mutex_);
  if (auto saved = store_->update_delivery(delivery); !saved)
    tavo_core::log::error(kLogTarget, "Failed to save delivery status: {}", saved.error());
}

void WebhookService::process_due_deliveries(tavo_core::Instant now) {
  struct Due {
    tavo_core::WebhookDelivery delivery;
    tavo_core::WebhookConfig webhook;
    std::shared_ptr<Mark> mark;
  };
  std::vector<Due> selected;
  {
    std::lock_guard lock(delivery_mutex_);
    auto due = store_->due_deliveries(now, kPendingGrace);
    if (!due) {
      tavo_core::log::error(kLogTarget, "Failed to fetch due webhook deliveries: {}", due.error());
      return;
    }
    std::size_t orphans = 0;
    for (auto& delivery : *due) {
      if (in_flight(delivery.id)) continue;
      if (delivery.webhook_id) {
        auto webhook = store_->get_webhook(*delivery.webhook_id);
        if (!webhook) {
          tavo_core::log::error(kLogTarget, "Webhook lookup for delivery {} failed: {}", delivery.id, webhook.error());
          continue;
        }
        if (*webhook && (*webhook)->is_active) {
          if (auto mark = claim(delivery.id)) selected.push_back({std::move(delivery), std::move(**webhook), std::move(mark)});
          continue;
        }
      }
      ++orphans;
      delivery.status = std::string(status_text(DeliveryStatus::failed));
      if (auto saved = store_->update_delivery(delivery); !saved)
        tavo_core::log::error(kLogTarget, "Failed to save orphaned delivery status: {}", saved.error());
    }
    if (orphans > 0)
      tavo_core::log::warn(kLogTarget, "Marked {} webhook delivery(ies) without active webhook as failed", orphans);
  }
  auto latch = std::make_shared<RunLatch>(selected.size());
  for (auto& due : selected) {
    attempt(std::move(due.webhook), std::move(due.delivery), std::move(due.mark), [latch] { latch->arrive(); });
  }
  latch->wait();
}

std::int64_t WebhookService::prune_old_deliveries(std::int64_t days, tavo_core::Instant now) {
  const auto cutoff = now.plus_seconds(-days * 86400);
  if (!cutoff) return 0;
  auto pruned = store_->prune_deliveries(*cutoff);
  if (!pruned) {
    tavo_core::log::error(kLogTarget, "Failed to prune webhook deliveries: {}", pruned.error());
    return 0;
  }
  if (*pruned > 0)
    tavo_core::log::info(kLogTarget, "Pruned {} webhook delivery record(s) older than {} days", *pruned, days);
  return *pruned;
}

void WebhookService::start_retry_processor(std::chrono::milliseconds interval) {
  std::lock_guard lock(retry_mutex_);
  if (retry_running_ && *retry_running_) return;
  const auto tasks = runtime();
  if (!tasks) {
    tavo_core::log::error(kLogTarget, "Webhook retry processor needs an async runtime");
    return;
  }
  auto running = std::make_shared<std::atomic<bool>>(true);
  retry_running_ = running;
  std::weak_ptr<WebhookService> weak = shared_from_this();
  tasks->spawn_blocking([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->prune_old_deliveries(kPruneAgeDays, tavo_core::Instant::now());
    self->process_due_deliveries(tavo_core::Instant::now());
  });
  // Each tick is set one interval after the previous one ran: a late tick delays the next
  // instead of bringing a burst. Runs go to the pool and never hold up the ticks.
  auto tick = std::make_shared<std::function<void()>>();
  *tick = [weak, running, interval, tasks, tick_ref = std::weak_ptr<std::function<void()>>(tick)] {
    if (!*running) return;
    auto self = weak.lock();
    if (!self) return;
    tasks->spawn_blocking([weak] {
      if (auto service = weak.lock()) service->process_due_deliveries(tavo_core::Instant::now());
    });
    if (auto next = tick_ref.lock()) tasks->spawn_after(interval, [next] { (*next)(); });
  };
  tasks->spawn_after(interval, [tick] { (*tick)(); });
  tavo_core::log::info(kLogTarget, "Webhook retry processor started (interval {}s)", seconds_text(interval));
}

void WebhookService::stop_retry_processor() {
  std::lock_guard lock(retry_mutex_);
  if (retry_running_) *retry_running_ = false;
  retry_running_.reset();
}

tavo_core::Result<std::optional<std::string>, WebhookError> WebhookService::webhook_secret(
    const tavo_core::WebhookConfig& webhook) const {
  if (webhook.id.empty()) return std::optional<std::string>{};
  const std::optional<std::string> legacy =
      webhook.secret && !webhook.secret->empty() ? webhook.secret : std::optional<std::string>{};
  auto stored = secrets_->get(webhook.id);
  if (!stored) {
    if (!legacy) return tavo_core::err(WebhookError::secret(stored.error()));
    tavo_core::log::error(kLogTarget, "Reading the webhook secret failed, using the legacy value: {}", stored.error());
    return legacy;
  }
  if (*stored) return *stored;
  if (!legacy) return std::optional<std::string>{};
  if (auto moved = secrets_->set(webhook.id, *legacy); !moved) {
    tavo_core::log::error(kLogTarget, "Webhook secret migration to credential store failed: {}", moved.error());
    return legacy;
  }
  auto cleared = webhook;
  cleared.secret.reset();
  if (auto saved = store_->update_webhook(cleared); !saved) {
    tavo_core::log::error(kLogTarget, "Clearing the migrated legacy webhook secret failed: {}", saved.error());
  } else {
    tavo_core::log::info(kLogTarget, "Webhook secret migrated to credential store (webhook {})", webhook.id);
  }
  return legacy;
}

void apply_webhook_input(tavo_core::WebhookConfig& webhook, const WebhookEdit& edit) {
  webhook.name = edit.name;
  webhook.url = edit.url;
  webhook.events = events_to_text(edit.events);
  webhook.is_active = edit.is_active;
  webhook.retry_attempts = std::clamp(edit.retry_attempts, 0, kMaxRetryAttempts);
  webhook.timeout = std::clamp(edit.timeout, kMinTimeoutMs, kMaxTimeoutMs);
}

tavo_core::Result<tavo_core::WebhookConfig, WebhookError> WebhookService::create_webhook(const WebhookEdit& edit) const {
  tavo_core::WebhookConfig webhook;
  webhook.id = new_delivery_id();
  const auto at = tavo_core::Instant::now();
  webhook.created_at = at;
  webhook.updated_at = at;
  apply_webhook_input(webhook, edit);
  if (edit.secret.kind == SecretChange::Kind::set) {
    if (auto stored = secrets_->set(webhook.id, edit.secret.text); !stored)
      return tavo_core::err(WebhookError::secret(stored.error()));
  }
  if (auto created = store_->create_webhook(webhook); !created) {
    // Whatever was stored under the new id goes, so no entry outlives a row that never was.
    if (auto removed = secrets_->remove(webhook.id); !removed)
      tavo_core::log::error(kLogTarget, "Removing the secret of the unsaved webhook {} failed: {}", webhook.id,
                            removed.error());
    return tavo_core::err(WebhookError::storage(created.error()));
  }
  return webhook;
}

tavo_core::Result<tavo_core::WebhookConfig, WebhookError> WebhookService::update_webhook(std::string_view id,
                                                                                         const WebhookEdit& edit) const {
  auto found = store_->get_webhook(id);
  if (!found) return tavo_core::err(WebhookError::storage(found.error()));
  if (!*found) return tavo_core::err(WebhookError::not_found());
  tavo_core::WebhookConfig webhook = std::move(**found);
  apply_webhook_input(webhook, edit);

  const std::optional<std::string> legacy =
      webhook.secret && !webhook.secret->empty() ? webhook.secret : std::optional<std::string>{};
  // The change to make: a text to set, none to remove the entry; absent when nothing changes.
  std::optional<std::optional<std::string>> change;
  switch (edit.secret.kind) {
    case SecretChange::Kind::keep:
      if (legacy) change = legacy;
      break;
    case SecretChange::Kind::clear:
      change = std::optional<std::string>{};
      break;
    case SecretChange::Kind::set:
      change = edit.secret.text;
      break;
  }
  std::optional<std::string> previous;
  if (change) {
    auto current = secrets_->get(webhook.id);
    if (!current) return tavo_core::err(WebhookError::secret(current.error()));
    previous = std::move(*current);
    auto changed = *change ? secrets_->set(webhook.id, **change) : secrets_->remove(webhook.id);
    if (!changed) return tavo_core::err(WebhookError::secret(changed.error()));
  }

  webhook.secret.reset();
  webhook.updated_at = tavo_core::Instant::now();
  if (auto saved = store_->update_webhook(webhook); !saved) {
    if (change) {
      auto restored = previous ? secrets_->set(webhook.id, *previous) : secrets_->remove(webhook.id);
      if (!restored)
        tavo_core::log::error(kLogTarget, "Restoring the secret of webhook {} failed: {}", webhook.id, restored.error());
    }
    return tavo_core::err(WebhookError::storage(saved.error()));
  }
  return webhook;
}

tavo_core::Result<void, WebhookError> WebhookService::delete_webhook(std::string_view id) const {
  auto found = store_->get_webhook(id);
  if (!found) return tavo_core::err(WebhookError::storage(found.error()));
  if (!*found) return tavo_core::err(WebhookError::not_found());
  if (auto deleted = store_->delete_webhook(id); !deleted) return tavo_core::err(WebhookError::storage(deleted.error()));
  if (auto removed = secrets_->remove(id); !removed)
    tavo_core::log::error(kLogTarget, "Removing the secret of deleted webhook {} failed: {}", id, removed.error());
  return tavo_core::ok;
}

std::optional<tavo_core::WebhookDelivery> WebhookService::latest_delivery(std::string_view webhook_id) const {
  auto rows = store_->list_deliveries(webhook_id, 1);
  if (!rows || rows->empty()) return std::nullopt;
  return std::move(rows->front());
}

}  // namespace tavo_webhooks
