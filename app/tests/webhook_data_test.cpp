// The webhook bodies' rows and amounts over a real application database, and the event data
// of the change records its writes give.

#include "tavo_app/services/webhook_data.hpp"

#include <gtest/gtest.h>

#include <date/tz.h>

#include <memory>

#include "tavo_storage/db.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace tavo_app::testing {
namespace {

using services::webhooks_ipc::change_to_webhook_data;
using services::webhooks_ipc::StoreWebhookDataSource;
using tavo_core::Instant;
namespace payload = tavo_webhooks::payload;

const Instant kNow = *Instant::from_civil(2026, 5, 20, 12, 0, 0);

class WebhookDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = tavo_storage::db::open_or_recover(dir_.path() / "tavo.sqlite", date::locate_zone("Europe/Berlin"));
    ASSERT_TRUE(opened);
    store_ = std::make_unique<tavo_storage::Store>(opened->store);
    billing_ = std::make_shared<services::SharedBillingDefaults>();
    billing_->replace({1, tavo_core::RoundingMode::nearest, "CHF"});
    source_ = std::make_unique<StoreWebhookDataSource>(*store_, billing_);
  }

  tavo_core::Client add_client(double rate, std::optional<std::string> currency) {
    tavo_storage::ClientInput input;
    input.name = "Client " + std::to_string(++count_);
    input.hourly_rate = rate;
    input.currency_code = std::move(currency);
    return store_->create_client(input, kNow).value().client;
  }

  tavo_core::Project add_project(const tavo_core::Client& client, double rate) {
    tavo_storage::ProjectInput input;
    input.client_id = client.id;
    input.name = "Project " + std::to_string(++count_);
    input.hourly_rate = rate;
    return store_->create_project(client.id, input, kNow).value().project;
  }

  tavo_core::TimeEntry add_entry(const tavo_core::Project& project, Instant start, std::int64_t minutes, bool billable = true) {
    tavo_storage::ManualEntryInput input;
    input.client_id = project.client_id;
    input.project_id = project.id;
    input.description = "work";
    input.start_time = start;
    input.end_time = *start.plus_seconds(minutes * 60);
    input.billable = billable;
    return store_->create_entry(input, kNow).value().entry.entry;
  }

  tavo_testing::TempDir dir_;
  std::unique_ptr<tavo_storage::Store> store_;
  std::shared_ptr<services::SharedBillingDefaults> billing_;
  std::unique_ptr<StoreWebhookDataSource> source_;
  int count_ = 0;
};

TEST_F(WebhookDataTest, TheRateIsTheProjectsAboveZeroElseTheClients) {
  const auto client = add_client(80, std::string(""));
  const auto free_project = add_project(client, 0);
  const auto rated_project = add_project(client, 50);
  const auto on_free = add_entry(free_project, *kNow.plus_seconds(-7200), 90);
  const auto on_rated = add_entry(rated_project, *kNow.plus_seconds(-7200), 90, false);

  const auto free = source_->entry_billing(on_free, kNow);
  EXPECT_EQ(free.hourly_rate, 80);
  EXPECT_EQ(free.currency, "CHF") << "an empty client currency gives the default";
  EXPECT_EQ(free.billed_minutes, 90);
  EXPECT_EQ(free.earnings, 120);
  EXPECT_EQ(free.billed_earnings, 120);

  const auto rated = source_->entry_billing(on_rated, kNow);
  EXPECT_EQ(rated.hourly_rate, 50);
  EXPECT_EQ(rated.earnings, 75) << "earnings count a non-billable entry";
  EXPECT_EQ(rated.billed_earnings, 0);

  tavo_core::TimeEntry loose;
  loose.id = "loose";
  loose.duration = 30;
  const auto none = source_->entry_billing(loose, kNow);
  EXPECT_EQ(none.hourly_rate, 0);
  EXPECT_EQ(none.earnings, 0);
  EXPECT_EQ(none.currency, "CHF");

  auto invoiced = on_rated;
  invoiced.zg_invoice_ref = "urn:invoice:1";
  invoiced.frozen_earnings = 999;
  EXPECT_EQ(source_->entry_billing(invoiced, kNow).billed_earnings, 999) << "frozen, even when not billable";
  invoiced.zg_invoice_ref = "";
  EXPECT_EQ(source_->entry_billing(invoiced, kNow).earnings, 75) << "an empty invoice reference freezes nothing";

  EXPECT_EQ(source_->project_total_minutes(free_project.id), 90);
  EXPECT_EQ(source_->project_total_minutes("missing"), 0);
  EXPECT_FALSE(source_->client("missing"));
  EXPECT_EQ(source_->project(rated_project.id)->hourly_rate, 50);
}

TEST_F(WebhookDataTest, MonthTotalsCountEntriesStartingInTheLocalMonth) {
  const auto client = add_client(60, std::string("EUR"));
  const auto project = add_project(client, 0);
  add_entry(project, *Instant::from_civil(2026, 5, 2, 8, 0, 0), 120);
  add_entry(project, *Instant::from_civil(2026, 5, 3, 8, 0, 0), 60, false);
  // 23:30 on 30 April in Berlin: the previous month, though it ends in May.
  add_entry(project, *Instant::from_civil(2026, 4, 30, 21, 30, 0), 90);
  const auto totals = source_->month_totals(kNow);
  EXPECT_EQ(totals.hours, 3);
  EXPECT_EQ(totals.earned, 120);
}

TEST(WebhookDataConversion, RowsAndPreviousValuesAreCopiedAndRelationsLeftOut) {
  tavo_core::TimeEntry entry;
  entry.id = "e";
  tavo_core::Client client;
  client.id = "c";
  const auto with = change_to_webhook_data(tavo_storage::EntryWithRelations{entry, client, std::nullopt});
  const auto without = change_to_webhook_data(tavo_storage::EntryWithRelations{entry, std::nullopt, std::nullopt});
  ASSERT_TRUE(std::holds_alternative<tavo_core::TimeEntry>(with));
  EXPECT_EQ(std::get<tavo_core::TimeEntry>(with).id, std::get<tavo_core::TimeEntry>(without).id);
  EXPECT_FALSE(std::get<tavo_core::TimeEntry>(with).project_id) << "an absent text stays absent";

  const auto updated = change_to_webhook_data(tavo_storage::ClientUpdated{client, std::string("Old"), std::nullopt, 70});
  const auto& change = std::get<payload::ClientUpdate>(updated);
  EXPECT_EQ(change.old_name, "Old");
  EXPECT_EQ(change.old_color, "");
  EXPECT_EQ(change.old_hourly_rate, 70);

  tavo_core::Project project;
  project.id = "p";
  const auto project_data = change_to_webhook_data(tavo_storage::ProjectUpdated{project, std::nullopt, std::string("d"), 5, client});
  EXPECT_EQ(std::get<payload::ProjectUpdate>(project_data).old_description, "d");
  EXPECT_TRUE(std::holds_alternative<tavo_core::Project>(change_to_webhook_data(tavo_storage::ProjectWithClient{project, client})));
  EXPECT_TRUE(std::holds_alternative<tavo_core::Client>(change_to_webhook_data(client)));
}

}  // namespace
}  // namespace tavo_app::testing
