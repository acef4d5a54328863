// The webhook service's stores over a real application database and the in-memory secret store.

#include "tavo_app/services/app_webhook_store.hpp"

#include <gtest/gtest.h>

#include <date/tz.h>

#include <memory>

#include "tavo_storage/db.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_webhooks/records.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_app::testing {
namespace {

using services::webhooks_ipc::AppWebhookSecretStore;
using services::webhooks_ipc::AppWebhookStore;
using tavo_core::Instant;
using tavo_core::WebhookConfig;
using tavo_core::WebhookDelivery;
using namespace std::chrono_literals;

const Instant kNow = *Instant::from_civil(2026, 5, 4, 12, 0, 0);

Instant ago(std::int64_t seconds) { return *kNow.plus_seconds(-seconds); }

class AppWebhookStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = tavo_storage::db::open_or_recover(dir_.path() / "tavo.sqlite", date::locate_zone("Europe/Berlin"));
    ASSERT_TRUE(opened);
    store_ = std::make_unique<AppWebhookStore>(opened->store, tavo_storage::StoreLocation{dir_.path() / "tavo.sqlite", {}},
                                               [] { return kNow; });
  }

  WebhookConfig webhook(std::string id, std::optional<Instant> created) {
    WebhookConfig config;
    config.id = std::move(id);
    config.url = "https://hooks.example.com/in";
    config.events = "time_entry_started";
    config.created_at = created;
    config.updated_at = created;
    return config;
  }

  void add_delivery(std::string id, std::string webhook_id, std::string status, Instant created) {
    WebhookDelivery delivery;
    delivery.id = std::move(id);
    delivery.webhook_id = std::move(webhook_id);
    delivery.event = "time_entry_started";
    delivery.payload = "{}";
    delivery.status = std::move(status);
    delivery.created_at = created;
    ASSERT_TRUE(store_->create_delivery(delivery));
  }

  tavo_testing::TempDir dir_;
  std::unique_ptr<AppWebhookStore> store_;
};

TEST_F(AppWebhookStoreTest, CreateUpdateAndDeleteKeepTheirRules) {
  auto config = webhook("a", ago(100));
  ASSERT_TRUE(store_->create_webhook(config));
  EXPECT_EQ(store_->get_webhook("a").value()->name, std::nullopt) << "an absent name is stored as NULL";

  config.updated_at.reset();
  ASSERT_TRUE(store_->update_webhook(config));
  const auto updated = store_->get_webhook("a").value().value();
  EXPECT_EQ(updated.name, std::optional<std::string>("")) << "updating with an absent name stores empty text";
  EXPECT_EQ(updated.updated_at, kNow) << "no change time: now";

  config.updated_at = ago(5);
  ASSERT_TRUE(store_->update_webhook(config));
  EXPECT_EQ(store_->get_webhook("a").value()->updated_at, ago(5));

  const auto missing = store_->update_webhook(webhook("none", kNow));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Webhook not found");
  EXPECT_EQ(store_->delete_webhook("none").value(), false);
  EXPECT_EQ(store_->delete_webhook("a").value(), true);
}

TEST_F(AppWebhookStoreTest, DeliveriesOfAllWebhooksMergeNewestFirst) {
  ASSERT_TRUE(store_->create_webhook(webhook("a", ago(1000))));
  ASSERT_TRUE(store_->create_webhook(webhook("b", ago(900))));
  add_delivery("a1", "a", "delivered", ago(300));
  add_delivery("a2", "a", "Delivered", ago(100));
  add_delivery("b1", "b", "failed", ago(200));

  const auto newest = store_->list_deliveries(std::nullopt, 1).value();
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(newest[0].id, "a2");
  EXPECT_EQ(tavo_webhooks::delivery_status(newest[0]), std::nullopt) << "another letter case is no status";

  const auto all = store_->list_deliveries(std::nullopt, 10).value();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].id, "b1");
  EXPECT_EQ(all[2].id, "a1");
  EXPECT_EQ(store_->list_deliveries(std::string_view("b"), 10).value().size(), 1u);
}

TEST_F(AppWebhookStoreTest, DueDeliveriesHonourTheGraceAndThe120Seconds) {
  ASSERT_TRUE(store_->create_webhook(webhook("a", ago(1000))));
  add_delivery("old", "a", "pending", ago(200));
  add_delivery("recent", "a", "pending", ago(90));
  const auto with_60 = store_->due_deliveries(kNow, 60s).value();
  ASSERT_EQ(with_60.size(), 1u);
  EXPECT_EQ(with_60[0].id, "old");
  EXPECT_TRUE(store_->due_deliveries(kNow, 300s).value().empty());
}

TEST_F(AppWebhookStoreTest, PruningGoesByWholeDaysAndNeverForACutoffAheadOfNow) {
  ASSERT_TRUE(store_->create_webhook(webhook("a", ago(10 * 86400))));
  add_delivery("three-days", "a", "delivered", ago(3 * 86400));
  add_delivery("thirty-hours", "a", "failed", ago(30 * 3600));
  add_delivery("twelve-hours", "a", "delivered", ago(12 * 3600));
  add_delivery("pending", "a", "pending", ago(5 * 86400));

  EXPECT_EQ(store_->prune_deliveries(*kNow.plus_seconds(3600)).value(), 0) << "a cutoff ahead of now deletes nothing";
  EXPECT_EQ(store_->prune_deliveries(kNow).value(), 0);
  EXPECT_EQ(store_->prune_deliveries(ago(36 * 3600)).value(), 1) << "36 hours: older than 2 days";
  EXPECT_EQ(store_->prune_deliveries(ago(11 * 3600)).value(), 1) << "11 hours: older than 1 day, not everything";
  const auto left = store_->list_deliveries(std::nullopt, 10).value();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].id, "twelve-hours");
  EXPECT_EQ(left[1].id, "pending");
}

TEST(AppWebhookSecretStoreTest, KeepsSecretsByWebhookId) {
  AppWebhookSecretStore secrets(secrets::Secrets::in_memory());
  EXPECT_EQ(secrets.get("A").value(), std::nullopt);
  ASSERT_TRUE(secrets.set("A", "s3cret"));
  EXPECT_EQ(secrets.get("A").value(), std::optional<std::string>("s3cret"));
  EXPECT_EQ(secrets.get("a").value(), std::nullopt) << "the id is the account, unchanged";
  ASSERT_TRUE(secrets.remove("A"));
  ASSERT_TRUE(secrets.remove("A")) << "a missing entry counts as removed";
  EXPECT_EQ(secrets.get("A").value(), std::nullopt);
}

// A store left refusing every statement (a restore that could reopen no data) refuses a new
// webhook too, although the insert runs on a connection of its own to the file.
TEST(AppWebhookStoreRefusing, ANewWebhookIsRefusedWithTheStoresReason) {
  tavo_testing::TempDir dir;
  const auto file = dir.path() / "tavo.sqlite";
  auto opened = tavo_storage::db::open_or_recover(file, date::locate_zone("Europe/Berlin"));
  ASSERT_TRUE(opened);
  const std::string reason = "the data could not be reopened after a restore";
  auto refusing = zarvo_graph::sqlite::Connection::open_refusing(reason);
  ASSERT_TRUE(refusing);
  const AppWebhookStore refused_store(tavo_storage::Store(file, std::move(*refusing), date::locate_zone("Europe/Berlin")),
                                      tavo_storage::StoreLocation{file, {}}, [] { return kNow; });
  WebhookConfig config;
  config.id = "w-refused";
  config.name = "Refused";
  config.url = "https://hooks.example.com/in";
  config.events = "time_entry_started";
  config.created_at = kNow;
  const auto created = refused_store.create_webhook(config);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "database error: " + reason);
  EXPECT_EQ(refused_store.list_webhooks().error(), "database error: " + reason);
  EXPECT_TRUE(opened->store.list_webhooks().value().empty()) << "nothing reached the file";
}

}  // namespace
}  // namespace tavo_app::testing
