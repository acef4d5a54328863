// The webhook service end to end on real parts: the application database, the in-memory secret
// store, the application's runtime and an HTTPS receiver on loopback reached through test
// destinations.

#include "tavo_app/services/webhook_service.hpp"

#include <gtest/gtest.h>

#include <date/tz.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <future>
#include <thread>

#include "tavo_app/services/app_webhook_store.hpp"
#include "tavo_app/services/webhook_commands.hpp"
#include "tavo_app/services/webhook_data.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/db.hpp"
#include "tavo_testing/https_recorder.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/wait_until.hpp"
#include "tavo_shell/automation.hpp"
#include "tavo_webhooks/payload.hpp"
#include "tavo_webhooks/signing.hpp"

namespace tavo_app::testing {
namespace {

using namespace services::webhooks_ipc;
using tavo_core::Instant;
using tavo_testing::HttpsRecorder;
using namespace std::chrono_literals;

class WebhookServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = tavo_storage::db::open_or_recover(file(), date::locate_zone("Europe/Berlin"));
    ASSERT_TRUE(opened);
    store_ = std::make_unique<tavo_storage::Store>(opened->store);
    billing_ = std::make_shared<services::SharedBillingDefaults>();
    billing_->replace({1, tavo_core::RoundingMode::nearest, "EUR"});
    seam_.destinations = std::string(tavo_testing::kRecorderHost) + "=127.0.0.1";
    seam_.ca_file = recorder_.ca_file().string();
  }

  std::filesystem::path file() const { return dir_.path() / "tavo.sqlite"; }

  std::shared_ptr<tavo_webhooks::WebhookService> service(bool with_runtime = true) {
    auto tasks = std::make_shared<RuntimeTasks>(runtime_);
    auto made = tavo_webhooks::WebhookService::create(
        std::make_shared<AppWebhookStore>(*store_, tavo_storage::StoreLocation{file(), {}}),
        std::make_shared<AppWebhookSecretStore>(secrets_), std::make_shared<StoreWebhookDataSource>(*store_, billing_),
        webhook_client(seam_, tasks));
    if (with_runtime) made->set_runtime(tasks);
    tasks_ = tasks;
    return made;
  }

  void add_webhook(const std::string& id, const std::string& path, bool active = true,
                   const std::string& events = "project_created") {
    tavo_core::WebhookConfig config;
    config.id = id;
    config.name = "hook " + id;
    config.url = recorder_.url(path);
    config.events = events;
    config.is_active = active;
    config.created_at = Instant::now();
    ASSERT_TRUE(tavo_storage::insert_webhook({file(), {}}, config));
  }

  tavo_core::Project project_of(const tavo_core::Client& client) {
    tavo_storage::ProjectInput input;
    input.client_id = client.id;
    input.name = "Site";
    return store_->create_project(client.id, input, Instant::now()).value().project;
  }

  tavo_core::Client client(double rate = 80) {
    tavo_storage::ClientInput input;
    input.name = "Acme";
    input.hourly_rate = rate;
    return store_->create_client(input, Instant::now()).value().client;
  }

  std::vector<tavo_core::WebhookDelivery> deliveries() const { return store_->webhook_deliveries("a", 50).value(); }

  tavo_testing::TempDir dir_;
  HttpsRecorder recorder_;
  std::shared_ptr<runtime::Runtime> runtime_ = std::make_shared<runtime::Runtime>();
  std::shared_ptr<RuntimeTasks> tasks_;
  secrets::Secrets secrets_ = secrets::Secrets::in_memory();
  std::unique_ptr<tavo_storage::Store> store_;
  std::shared_ptr<services::SharedBillingDefaults> billing_;
  DeliveryTestSeam seam_;
};

TEST_F(WebhookServiceTest, ADispatchDeliversSignedBodiesToEverySubscribedWebhook) {
  add_webhook("a", "/a");
  add_webhook("b", "/b");
  add_webhook("off", "/off", false);
  ASSERT_TRUE(AppWebhookSecretStore(secrets_).set("a", "top secret"));
  auto webhooks = service();
  EXPECT_EQ(webhooks->dispatch(tavo_core::WebhookEvent::ProjectCreated, project_of(client())), 2u);
  ASSERT_TRUE(tavo_testing::wait_until([&] { return recorder_.logged("request").size() == 2; }));
  ASSERT_TRUE(tavo_testing::wait_until([&] {
    auto rows = store_->webhook_deliveries("a", 5).value();
    auto others = store_->webhook_deliveries("b", 5).value();
    return rows.size() == 1 && others.size() == 1 && rows[0].status == "delivered" && others[0].status == "delivered";
  }));
  for (const auto& request : recorder_.logged("request")) {
    const bool signed_one = request["path"] == "/a";
    EXPECT_EQ(request["headers"].contains("x-webhook-signature"), signed_one) << request["path"];
    if (!signed_one) continue;
    const auto row = store_->webhook_deliveries("a", 1).value().at(0);
    EXPECT_EQ(request["headers"]["x-webhook-signature"], tavo_webhooks::compute_signature(*row.payload, "top secret"))
        << "signed over the stored bytes";
  }
  EXPECT_TRUE(store_->webhook_deliveries("off", 5).value().empty());
}

// The store's data source, counting how often the month's totals are read.
class CountingDataSource final : public tavo_webhooks::payload::WebhookDataSource {
 public:
  explicit CountingDataSource(std::shared_ptr<const StoreWebhookDataSource> inner) : inner_(std::move(inner)) {}
  std::optional<tavo_core::Client> client(std::string_view id) const override { return inner_->client(id); }
  std::optional<tavo_core::Project> project(std::string_view id) const override { return inner_->project(id); }
  std::int32_t project_total_minutes(std::string_view id) const override { return inner_->project_total_minutes(id); }
  tavo_webhooks::payload::EntryBilling entry_billing(const tavo_core::TimeEntry& entry, Instant at) const override {
    return inner_->entry_billing(entry, at);
  }
  tavo_webhooks::payload::MonthTotals month_totals(Instant at) const override {
    ++month_reads;
    return inner_->month_totals(at);
  }
  mutable std::atomic<int> month_reads = 0;

 private:
  std::shared_ptr<const StoreWebhookDataSource> inner_;
};

TEST_F(WebhookServiceTest, OneBodyIsBuiltForEveryReceiverOfAnEvent) {
  for (const char* id : {"a", "b", "c"}) add_webhook(id, std::string("/") + id, true, "time_entry_updated");
  auto counting = std::make_shared<CountingDataSource>(std::make_shared<StoreWebhookDataSource>(*store_, billing_));
  auto webhooks = tavo_webhooks::WebhookService::create(
      std::make_shared<AppWebhookStore>(*store_, tavo_storage::StoreLocation{file(), {}}),
      std::make_shared<AppWebhookSecretStore>(secrets_), counting, std::string("nothing is sent"));
  const auto acme = client();
  tavo_core::TimeEntry entry;
  entry.id = "entry-1";
  entry.client_id = acme.id;
  entry.project_id = project_of(acme).id;
  entry.duration = 85;
  entry.start_time = *Instant::now().plus_seconds(-3600);
  const int before = counting->month_reads.load();
  webhooks->dispatch(tavo_core::WebhookEvent::TimeEntryUpdated, entry);
  EXPECT_EQ(counting->month_reads.load() - before, 1) << "the amounts are read once for the three bodies";
  std::vector<tavo_core::WebhookDelivery> rows;
  for (const char* id : {"a", "b", "c"}) rows.push_back(store_->webhook_deliveries(id, 5).value().at(0));
  for (const auto& row : rows) {
    EXPECT_EQ(row.payload, rows[0].payload);
    EXPECT_EQ(row.created_at, rows[0].created_at);
  }
}

TEST_F(WebhookServiceTest, WithoutARuntimeDeliveriesWaitForTheRetryProcessor) {
  add_webhook("a", "/a");
  auto webhooks = service(false);
  EXPECT_EQ(webhooks->dispatch(tavo_core::WebhookEvent::ProjectCreated, project_of(client())), 0u);
  ASSERT_EQ(deliveries().size(), 1u);
  EXPECT_EQ(deliveries()[0].status, "pending");
  webhooks->set_runtime(tasks_);
  webhooks->process_due_deliveries(*Instant::now().plus_seconds(60));
  EXPECT_TRUE(recorder_.logged("request").empty()) << "60 s is within the grace";
  webhooks->process_due_deliveries(*Instant::now().plus_seconds(121));
  EXPECT_EQ(recorder_.logged("request").size(), 1u);
  EXPECT_EQ(deliveries()[0].status, "delivered") << "a run waits for its attempts";
}

TEST_F(WebhookServiceTest, OrphansFailAndOverlappingRunsAttemptOnce) {
  add_webhook("a", "/slow");
  recorder_.configure({{"/slow", {{"delay", 1}}}});
  auto webhooks = service(false);
  webhooks->dispatch(tavo_core::WebhookEvent::ProjectCreated, project_of(client()));
  add_webhook("off", "/off", false);
  for (const auto& [id, webhook] : {std::pair<std::string, std::optional<std::string>>{"no-webhook", std::nullopt},
                                    {"inactive", std::string("off")}}) {
    tavo_core::WebhookDelivery orphan;
    orphan.id = id;
    orphan.webhook_id = webhook;
    orphan.status = "pending";
    orphan.attempts = 1;
    orphan.created_at = *Instant::now().plus_seconds(-600);
    ASSERT_TRUE(store_->write_webhook_delivery(orphan));
  }

  webhooks->set_runtime(tasks_);
  const auto later = *Instant::now().plus_seconds(121);
  std::thread first([&] { webhooks->process_due_deliveries(later); });
  std::thread second([&] { webhooks->process_due_deliveries(later); });
  first.join();
  second.join();
  EXPECT_EQ(recorder_.logged("request").size(), 1u) << "one attempt for the live webhook's delivery";
  const auto all = store_->webhook_deliveries("a", 10).value();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].status, "delivered");
  const auto inactive = store_->webhook_deliveries("off", 10).value();
  ASSERT_EQ(inactive.size(), 1u);
  EXPECT_EQ(inactive[0].status, "failed");
  EXPECT_EQ(inactive[0].attempts, 1) << "an orphan keeps its attempts";
}

TEST_F(WebhookServiceTest, AResultTheStoreRefusesStillEndsTheAttempt) {
  add_webhook("a", "/slow");
  recorder_.configure({{"/slow", {{"delay", 1}}}});
  auto webhooks = service();
  tavo_core::log::Capture capture;
  ASSERT_EQ(webhooks->dispatch(tavo_core::WebhookEvent::ProjectCreated, project_of(client())), 1u);
  const auto id = deliveries().at(0).id;
  ASSERT_TRUE(webhooks->in_flight(id));
  // Another process takes the write lock while the receiver answers and keeps it past the
  // store's busy time-out, so the attempt's result cannot be written.
  const auto locked = dir_.path() / "locked";
  const auto released = dir_.path() / "released";
  std::thread holder([&] {
    tavo_testing::run_quietly({"python3", "-c",
                               "import sqlite3,sys,time,pathlib\n"
                               "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                               "c.execute('BEGIN IMMEDIATE')\n"
                               "pathlib.Path(sys.argv[2]).touch()\n"
                               "time.sleep(9)\n"
                               "c.execute('ROLLBACK')\n"
                               "pathlib.Path(sys.argv[3]).touch()\n",
                               file().string(), locked.string(), released.string()});
  });
  EXPECT_TRUE(tavo_testing::wait_until([&] { return std::filesystem::exists(locked); }, 5s));
  EXPECT_TRUE(tavo_testing::wait_until([&] { return !webhooks->in_flight(id); }, 15s)) << "the mark is freed";
  EXPECT_FALSE(std::filesystem::exists(released)) << "freed while the lock was still held";
  holder.join();
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_webhooks", "Failed to save delivery status"));
  EXPECT_EQ(deliveries().at(0).status, "pending") << "the refused result left the record as it was";
  EXPECT_EQ(recorder_.logged("request").size(), 1u);
}

TEST_F(WebhookServiceTest, ANonFiniteRateGivesAFailedRecordAndNoRequest) {
  add_webhook("a", "/a");
  const auto acme = client();
  const auto project = project_of(acme);
  ASSERT_TRUE(tavo_testing::run_quietly({"sqlite3", file().string(), "UPDATE client SET hourly_rate = 9e999 WHERE id = '" + acme.id + "'"}));
  auto webhooks = service();
  EXPECT_EQ(webhooks->dispatch(tavo_core::WebhookEvent::ProjectCreated, project), 0u);
  ASSERT_EQ(deliveries().size(), 1u);
  EXPECT_EQ(deliveries()[0].status, "failed");
  webhooks->process_due_deliveries(*Instant::now().plus_seconds(3600));
  EXPECT_TRUE(recorder_.log().empty());
}

// The test delivery's result, waited for.
CommandResult<ipc::WebhookTestResult> tested(const tavo_webhooks::WebhookService& service, const std::string& id,
                                             Instant at) {
  std::promise<CommandResult<ipc::WebhookTestResult>> result;
  auto future = result.get_future();
  test_webhook(service, id, at, [&result](CommandResult<ipc::WebhookTestResult> done) { result.set_value(std::move(done)); });
  return future.get();
}

TEST_F(WebhookServiceTest, ATestDeliveryReportsTheAnswerAndStoresNothing) {
  recorder_.configure({{"/none", {{"status", 204}}}, {"/broken", {{"status", 500}}}, {"/moved", {{"status", 302}}},
                       {"/slow", {{"delay", 3}}}});
  HttpsRecorder gone;
  const auto refused_url = gone.url("/x");
  gone.stop();
  struct Case {
    std::string url;
    std::int32_t timeout_ms;
    ipc::WebhookTestKind kind;
    std::optional<std::int32_t> status;
    std::optional<std::string> message;
    bool reaches_recorder;
  };
  using K = ipc::WebhookTestKind;
  const std::vector<Case> cases = {
      {"  " + recorder_.url("/none") + "\t", 30000, K::success, 204, std::nullopt, true},
      {recorder_.url("/broken"), 30000, K::http_error, 500, std::nullopt, true},
      {recorder_.url("/moved"), 30000, K::http_error, 302, std::nullopt, true},
      {recorder_.url("/slow"), 1000, K::error, std::nullopt, "The request timed out.", true},
      {refused_url, 30000, K::error, std::nullopt, "Could not connect to the server.", false},
      {"https://127.0.0.1:" + std::to_string(recorder_.port()) + "/local", 30000, K::invalid_url, std::nullopt,
       std::nullopt, false},
      {"http://" + std::string(tavo_testing::kRecorderHost) + "/plain", 30000, K::invalid_url, std::nullopt,
       std::nullopt, false},
      {"   ", 30000, K::invalid_url, std::nullopt, std::nullopt, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) ASSERT_TRUE(AppWebhookSecretStore(secrets_).set("t" + std::to_string(i), "top secret"));
  auto webhooks = service();
  const auto at = *Instant::from_civil(2026, 2, 3, 10, 20, 30);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    tavo_core::WebhookConfig config;
    config.id = "t" + std::to_string(i);
    config.name = "test";
    config.url = c.url;
    config.events = "project_created";
    config.is_active = false;
    config.timeout = c.timeout_ms;
    config.created_at = Instant::now();
    ASSERT_TRUE(tavo_storage::insert_webhook({file(), {}}, config));
    const auto before = recorder_.logged("request").size();
    auto result = tested(*webhooks, config.id, at);
    ASSERT_TRUE(result) << c.url << ": " << result.error();
    EXPECT_EQ(result->kind, c.kind) << c.url;
    EXPECT_EQ(result->status_code, c.status) << c.url;
    EXPECT_EQ(result->message, c.message) << c.url;
    const auto requests = recorder_.logged("request");
    ASSERT_EQ(requests.size(), before + (c.reaches_recorder ? 1 : 0)) << c.url;
    if (!c.reaches_recorder) continue;
    const auto& request = requests.back();
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["headers"]["content-type"], "application/json");
    EXPECT_EQ(request["headers"]["user-agent"], "Tavo/1.0");
    EXPECT_FALSE(request["headers"].contains("x-webhook-signature")) << "a test is never signed";
    EXPECT_FALSE(request["headers"].contains("x-webhook-timestamp"));
    EXPECT_EQ(tavo_testing::request_body(request),
              tavo_webhooks::payload::build_test_payload(at));
  }
  EXPECT_TRUE(store_->webhook_deliveries("t0", 10).value().empty()) << "a test writes no delivery";
  EXPECT_EQ(tested(*webhooks, "no-such", at).error(), "Webhook not found");
}

}  // namespace
}  // namespace tavo_app::testing

namespace tavo_app::testing {
namespace {

TEST(DeliveryTestSeam, OnlyAnAutomationRunReadsIt) {
  tavo_testing::ScopedEnv destinations("TAVO_TEST_DESTINATIONS", "hooks.tavo-test.example=127.0.0.1");
  tavo_testing::ScopedEnv ca("TAVO_TEST_CA_FILE", "/tmp/ca.pem");
  const auto off = services::webhooks_ipc::delivery_test_seam(false);
  EXPECT_FALSE(off.destinations);
  EXPECT_FALSE(off.ca_file);
  const auto on = services::webhooks_ipc::delivery_test_seam(true);
  EXPECT_EQ(on.destinations.has_value(), tavo_shell::build_allows_automation());
  EXPECT_EQ(on.ca_file.has_value(), tavo_shell::build_allows_automation());
}

}  // namespace
}  // namespace tavo_app::testing
