// The webhook commands' application side on the real database and the in-memory secret store:
// a save validates before anything is stored, finds the webhook in other letter case and keeps,
// removes or sets its secret; a delete takes the secret with it; the lists hold their limits.

#include "tavo_app/services/webhook_commands.hpp"

#include <gtest/gtest.h>

#include <date/tz.h>

#include "tavo_app/services/app_webhook_store.hpp"
#include "tavo_app/services/webhook_service.hpp"
#include "tavo_app/services/webhooks_ipc.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/db.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace tavo_app::testing {
namespace {

using namespace services::webhooks_ipc;
using tavo_core::Instant;
using tavo_core::WebhookEvent;

class WebhookCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = tavo_storage::db::open_or_recover(file(), date::locate_zone("Europe/Berlin"));
    ASSERT_TRUE(opened);
    store_ = std::make_unique<tavo_storage::Store>(opened->store);
    service_ = tavo_webhooks::WebhookService::create(
        std::make_shared<AppWebhookStore>(*store_, tavo_storage::StoreLocation{file(), {}}),
        std::make_shared<AppWebhookSecretStore>(secrets_), nullptr, std::string("no client in these tests"));
  }

  std::filesystem::path file() const { return dir_.path() / "tavo.sqlite"; }

  static ipc::WebhookInput input(std::string name = "Billing") {
    ipc::WebhookInput in;
    in.name = std::move(name);
    in.url = "https://hooks.example.com/tavo";
    in.events = {WebhookEvent::ProjectCreated};
    in.is_active = true;
    in.retry_attempts = 3;
    in.timeout_ms = 30000;
    return in;
  }
  std::optional<std::string> secret_of(const std::string& id) const {
    return AppWebhookSecretStore(secrets_).get(id).value();
  }
  tavo_core::WebhookConfig stored(const std::string& id) const {
    return service_->store().get_webhook(id).value().value();
  }

  tavo_testing::TempDir dir_;
  secrets::Secrets secrets_ = secrets::Secrets::in_memory();
  std::unique_ptr<tavo_storage::Store> store_;
  std::shared_ptr<tavo_webhooks::WebhookService> service_;
};

TEST_F(WebhookCommandsTest, ASaveCreatesThenUpdatesTheWebhookAndItsSecret) {
  auto in = input();
  in.secret = "s3cret";
  in.retry_attempts = 15;
  tavo_core::log::Capture capture;
  auto id = save_webhook(*service_, in);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(secret_of(*id), "s3cret");
  EXPECT_EQ(stored(*id).retry_attempts, 10);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, kLogTarget, "webhook saved " + *id + " (1 events)"));

  // The id in other letter case saves the stored webhook; no secret keeps it.
  std::string upper = *id;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  in = input("Billing renamed");
  in.id = upper;
  auto again = save_webhook(*service_, in);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *id);
  EXPECT_EQ(stored(*id).name, "Billing renamed");
  EXPECT_EQ(secret_of(*id), "s3cret");
  EXPECT_EQ(service_->store().list_webhooks().value().size(), 1u);

  // An empty secret removes it.
  in.secret = "";
  ASSERT_TRUE(save_webhook(*service_, in));
  EXPECT_FALSE(secret_of(*id));
  for (const auto& record : capture.records()) EXPECT_EQ(record.message.find("s3cret"), std::string::npos);
}

TEST_F(WebhookCommandsTest, AnInputThatFailsValidationStoresNothing) {
  ASSERT_TRUE(save_webhook(*service_, input("Billing")));
  auto duplicate = input("BILLING");
  duplicate.secret = "other";
  auto refused = save_webhook(*service_, duplicate);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "A webhook with this name already exists");
  auto local = input("Local");
  local.url = "https://127.0.0.1/hook";
  EXPECT_EQ(save_webhook(*service_, local).error(), "Webhook URL must use HTTPS");
  auto eventless = input("Billing");
  eventless.events.clear();
  EXPECT_EQ(save_webhook(*service_, eventless).error(), "Webhook events is required");
  EXPECT_EQ(service_->store().list_webhooks().value().size(), 1u);

  auto unknown = input("Other");
  unknown.id = "no-such-id";
  EXPECT_EQ(save_webhook(*service_, unknown).error(), "Webhook not found");
}

TEST_F(WebhookCommandsTest, ADeleteTakesTheSecretAlong) {
  auto in = input();
  in.secret = "s3cret";
  const auto id = save_webhook(*service_, in).value();
  tavo_core::log::Capture capture;
  ASSERT_TRUE(delete_webhook(*service_, id));
  EXPECT_FALSE(service_->store().get_webhook(id).value());
  EXPECT_FALSE(secret_of(id));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, kLogTarget, "webhook deleted (explicit) " + id));
  EXPECT_EQ(delete_webhook(*service_, id).error(), "Webhook not found");
}

TEST_F(WebhookCommandsTest, TheListShowsTheSecretFlagAndTheDeliveriesHoldTheirLimits) {
  auto with = input("With");
  with.secret = "s3cret";
  const auto signed_id = save_webhook(*service_, with).value();
  const auto plain_id = save_webhook(*service_, input("Without")).value();
  auto listed = list_webhooks(*service_);
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  for (const auto& summary : *listed) EXPECT_EQ(summary.has_secret, summary.id == signed_id) << summary.id;

  for (int i = 0; i < 3; ++i) {
    tavo_core::WebhookDelivery delivery;
    delivery.id = "d" + std::to_string(i);
    delivery.webhook_id = i == 2 ? plain_id : signed_id;
    delivery.status = "pending";
    delivery.created_at = Instant::from_unix(1'700'000'000 + i);
    ASSERT_TRUE(service_->store().create_delivery(delivery));
  }
  EXPECT_EQ(list_webhook_deliveries(*service_, std::nullopt, 0).value().size(), 1u);
  EXPECT_EQ(list_webhook_deliveries(*service_, std::string(), 10000).value().size(), 3u);
  auto newest = list_webhook_deliveries(*service_, signed_id, 50).value();
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0].id, "d1");
  EXPECT_EQ(newest[0].status, tavo_core::DeliveryStatus::pending);
}

}  // namespace
}  // namespace tavo_app::testing
