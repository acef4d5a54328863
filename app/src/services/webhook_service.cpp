#include "tavo_app/services/webhook_service.hpp"

#include <cstdlib>

#include "tavo_app/services/app_webhook_store.hpp"
#include "tavo_app/services/webhook_data.hpp"
#include "tavo_app/services/webhooks_ipc.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/automation.hpp"

namespace tavo_app::services::webhooks_ipc {
namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

class Dispatch final : public services::WebhookService {
 public:
  Dispatch(std::shared_ptr<tavo_webhooks::WebhookService> service, std::shared_ptr<RuntimeTasks> tasks)
      : service_(std::move(service)), tasks_(std::move(tasks)) {}

  void dispatch(tavo_core::WebhookEvent event, tavo_storage::ChangeRecord::Content data) override {
    service_->dispatch(event, change_to_webhook_data(data));
  }
  void start(std::weak_ptr<runtime::Runtime> runtime) override {
    tasks_->attach(std::move(runtime));
    service_->start_retry_processor(kRetryInterval);
  }
  void stop() override { service_->stop_retry_processor(); }
  std::shared_ptr<tavo_webhooks::WebhookService> service() const override { return service_; }

 private:
  std::shared_ptr<tavo_webhooks::WebhookService> service_;
  std::shared_ptr<RuntimeTasks> tasks_;
};

}  // namespace

void RuntimeTasks::attach(std::weak_ptr<runtime::Runtime> runtime) {
  std::lock_guard lock(mutex_);
  runtime_ = std::move(runtime);
}

std::shared_ptr<runtime::Runtime> RuntimeTasks::current() const {
  std::lock_guard lock(mutex_);
  return runtime_.lock();
}

void RuntimeTasks::spawn(std::function<void()> task) {
  if (auto runtime = current()) runtime->spawn(std::move(task));
}

void RuntimeTasks::spawn_blocking(std::function<void()> job) {
  if (auto runtime = current()) runtime->spawn_blocking_then(std::move(job), [](auto&&) {});
}

void RuntimeTasks::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (auto runtime = current()) runtime->spawn_after(delay, std::move(task));
}

DeliveryTestSeam delivery_test_seam(bool automation) {
  if (!automation || !tavo_shell::build_allows_automation()) return {};
  DeliveryTestSeam seam{env("TAVO_TEST_DESTINATIONS"), env("TAVO_TEST_CA_FILE")};
  if (seam.destinations || seam.ca_file)
    tavo_core::log::warn(kLogTarget, "webhook deliveries, feedback and media use test destinations and a test CA (automation)");
  return seam;
}

tavo_core::Result<zarvo_support::net::ClientBuilder, std::string> seam_client_builder(
    const DeliveryTestSeam& seam, zarvo_support::net::BlockingRunner blocking) {
  std::shared_ptr<const zarvo_support::net::TestDestinations> test;
  if (seam.destinations) {
    auto parsed = zarvo_support::net::parse_test_destinations(*seam.destinations);
    if (!parsed) return tavo_core::err(std::string("the test destinations cannot be read"));
    test = std::make_shared<zarvo_support::net::TestDestinations>(std::move(*parsed));
  }
  auto builder = zarvo_support::net::public_client_builder(std::move(test));
  if (seam.ca_file) builder.ca_file = *seam.ca_file;
  builder.blocking = std::move(blocking);
  return builder;
}

tavo_webhooks::WebhookService::Client webhook_client(const DeliveryTestSeam& seam,
                                                     std::shared_ptr<tavo_webhooks::TaskRuntime> tasks) {
  auto builder =
      seam_client_builder(seam, [tasks](std::function<void()> job) { tasks->spawn_blocking(std::move(job)); });
  if (!builder) return std::move(builder).error();
  auto client = builder->build();
  if (!client) return std::move(client).error();
  return std::move(*client);
}

std::shared_ptr<tavo_webhooks::WebhookService> open_webhook_store(
    const tavo_storage::Store& store, const tavo_storage::StoreLocation& target, const secrets::Secrets& secrets,
    std::shared_ptr<const SharedBillingDefaults> billing, std::shared_ptr<tavo_webhooks::TaskRuntime> tasks,
    const DeliveryTestSeam& seam) {
  auto service = tavo_webhooks::WebhookService::create(
      std::make_shared<AppWebhookStore>(store, target), std::make_shared<AppWebhookSecretStore>(secrets),
      std::make_shared<StoreWebhookDataSource>(store, std::move(billing)), webhook_client(seam, tasks));
  service->set_runtime(std::move(tasks));
  return service;
}

std::shared_ptr<services::WebhookService> webhook_dispatch(const tavo_storage::Store& store,
                                                           const tavo_storage::StoreLocation& target,
                                                           const secrets::Secrets& secrets,
                                                           std::shared_ptr<const SharedBillingDefaults> billing,
                                                           const DeliveryTestSeam& seam) {
  auto tasks = std::make_shared<RuntimeTasks>();
  return std::make_shared<Dispatch>(open_webhook_store(store, target, secrets, std::move(billing), tasks, seam), tasks);
}

}  // namespace tavo_app::services::webhooks_ipc
