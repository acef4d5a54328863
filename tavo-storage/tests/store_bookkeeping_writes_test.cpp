#include <gtest/gtest.h>

#include <string>

#include "store_writes_support.hpp"

namespace tavo_storage {
namespace {

using tavo_core::Instant;
using testing::at;
using testing::ts;

// The bookkeeping writes never take the suite path: with a container attached they still leave
// no catalog.oslock behind (the fixture checks that in TearDown).
class StoreBookkeepingWrites : public testing::WritePathFixture {
 protected:
  void SetUp() override {
    WritePathFixture::SetUp();
    wrote_through_frame = false;
  }

  SavedFilterInput filter(std::string name, std::string query = "q") {
    SavedFilterInput input;
    input.name = std::move(name);
    input.chip = "chip";
    input.query = std::move(query);
    input.period = "thisWeek";
    return input;
  }
  void add_webhook(const std::string& id, const std::string& events, bool active = true,
                   const std::string& created = "2025-03-07 08:00:00.000") {
    exec("INSERT INTO webhook_config (id, name, url, events, is_active, retry_attempts, timeout, created_at) VALUES ('" +
         id + "', 'Hook " + id + "', 'https://example.org/" + id + "', '" + events + "', " + (active ? "1" : "0") +
         ", 3, 30000, '" + created + "')");
  }
  void add_delivery(const std::string& id, const std::string& webhook, const std::string& status, Instant created,
                    std::optional<Instant> next_retry = std::nullopt) {
    exec("INSERT INTO webhook_delivery (id, webhook_id, event, payload, status, attempts, created_at, next_retry_at) "
         "VALUES ('" + id + "', '" + webhook + "', 'time_entry_created', '{}', '" + status + "', 0, '" + ts(created) +
         "', " + (next_retry ? "'" + ts(*next_retry) + "'" : std::string("NULL")) + ")");
  }
  std::vector<std::string> ids_of(const std::vector<tavo_core::WebhookDelivery>& deliveries) {
    std::vector<std::string> ids;
    for (const auto& d : deliveries) ids.push_back(d.id);
    return ids;
  }
};
INSTANTIATE_TEST_SUITE_P(Paths, StoreBookkeepingWrites, ::testing::Bool(), testing::path_name);

TEST_P(StoreBookkeepingWrites, SavingUnderAnExistingNameReplacesThatFilter) {
  auto first = store().save_filter(filter("  Open  ", "  late  "), at(9, 0, 0, 123'456'789));
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->name, "Open");
  EXPECT_EQ(first->query, "late");
  EXPECT_EQ(first->id.size(), 36u);
  EXPECT_EQ(first->client_id, std::nullopt);
  EXPECT_EQ(query_text("SELECT ifnull(client_id, 'NULL') || ' ' || created_at FROM saved_filter"),
            "NULL " + ts(at(9, 0, 0, 123'000'000)));

  auto input = filter("open");
  input.client_id = "acme";
  auto second = store().save_filter(input, at(10, 0));
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(second->created_at, first->created_at);
  EXPECT_EQ(second->updated_at, at(10, 0));
  EXPECT_EQ(second->name, "open");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM saved_filter"), 1);
  EXPECT_EQ(query_text("SELECT name || ' ' || client_id FROM saved_filter"), "open acme");

  // A row without a creation time gets the time of the save that replaces it.
  exec("UPDATE saved_filter SET created_at = NULL");
  auto third = store().save_filter(filter("OPEN"), at(11, 0));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->created_at, at(11, 0));

  EXPECT_TRUE(*store().delete_saved_filter(first->id));
  EXPECT_FALSE(*store().delete_saved_filter(first->id));
  EXPECT_TRUE(notified.empty());  // saved-filter writes declare no area
}

TEST_P(StoreBookkeepingWrites, FilterNamesAreCheckedBeforeTheWrite) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "\xC3\xA9";  // é, two bytes each
  EXPECT_TRUE(store().save_filter(filter(hundred), at(9, 0)));

  auto too_long = store().save_filter(filter(hundred + "x"), at(9, 0));
  ASSERT_FALSE(too_long);
  ASSERT_NE(too_long.error().validation(), nullptr);
  EXPECT_EQ(too_long.error().validation()->kind, ValidationError::Kind::FieldTooLong);
  EXPECT_EQ(too_long.error().validation()->max_chars, 100u);
  EXPECT_EQ(too_long.error().message(), "Filter name is too long (maximum 100 characters)");

  auto blank = store().save_filter(filter(" \t\xE3\x80\x80 "), at(9, 0));  // ideographic space too
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message(), "Filter name is required");

  auto not_text = store().save_filter(filter("ok", "bad \xFF"), at(9, 0));
  ASSERT_FALSE(not_text);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM saved_filter"), 1);
}

TEST_P(StoreBookkeepingWrites, FiltersSortIgnoringCaseClientsByBytes) {
  for (const char* name : {"gamma", "Beta", "alpha"}) {
    ASSERT_TRUE(store().save_filter(filter(name), at(9, 0)));
  }
  auto filters = store().list_saved_filters();
  ASSERT_TRUE(filters);
  std::vector<std::string> names;
  for (const auto& f : *filters) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "gamma"}));

  exec("DELETE FROM project; DELETE FROM client; INSERT INTO client (id, name) VALUES ('1', 'gamma'), ('2', 'Beta'), "
       "('3', 'alpha')");
  auto clients = store().list_clients();
  ASSERT_TRUE(clients);
  names.clear();
  for (const auto& c : *clients) names.push_back(*c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Beta", "alpha", "gamma"}));
}

TEST_P(StoreBookkeepingWrites, CatalogReads) {
  exec("UPDATE project SET is_active = 0 WHERE id = 'free'; UPDATE client SET is_active = 0 WHERE id = 'beta'");
  auto active = store().active_clients();
  ASSERT_TRUE(active);
  ASSERT_EQ(active->size(), 2u);
  EXPECT_EQ(active->at(0).id, "acme");
  auto of_acme = store().active_projects(std::string("acme"));
  ASSERT_TRUE(of_acme);
  ASSERT_EQ(of_acme->size(), 1u);
  EXPECT_EQ(of_acme->at(0).id, "site");
  auto all_active = store().active_projects(std::nullopt);
  ASSERT_TRUE(all_active);
  EXPECT_EQ(all_active->size(), 3u);
  auto projects = store().projects_of_client("acme");
  ASSERT_TRUE(projects);
  EXPECT_EQ(projects->size(), 2u);
  auto none = store().projects_of_client("nobody");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto client = store().get_client("ACME");
  ASSERT_TRUE(client && *client);
  EXPECT_EQ((*client)->id, "acme");
  auto project = store().get_project("nobody");
  ASSERT_TRUE(project);
  EXPECT_FALSE(*project);
}

TEST_P(StoreBookkeepingWrites, SavingAndDeletingWebhooks) {
  WebhookInput input;
  input.name = "Renamed";
  input.url = "https://example.org/new";
  input.events = "time_entry_started";
  input.is_active = false;
  input.retry_attempts = 5;
  input.timeout = 1000;
  auto missing = store().save_webhook("nobody", input, at(9, 0));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Webhook not found");
  EXPECT_FALSE(*store().delete_webhook("nobody"));
  EXPECT_TRUE(notified.empty());

  add_webhook("w1", "time_entry_created");
  add_delivery("d1", "w1", "delivered", at(8, 0));
  auto saved = store().save_webhook("w1", input, at(9, 0, 0, 999'999));
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(saved->name, "Renamed");
  EXPECT_EQ(saved->updated_at, at(9, 0));
  EXPECT_EQ(query_text("SELECT name || ' ' || is_active || ' ' || retry_attempts || ' ' || timeout || ' ' || "
                       "created_at FROM webhook_config"),
            "Renamed 0 5 1000 2025-03-07 08:00:00.000");
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0].areas, (std::set<ChangeArea>{ChangeArea::WebhookConfigs}));
  EXPECT_TRUE(notified[0].rows.empty());

  EXPECT_TRUE(*store().delete_webhook("w1"));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM webhook_delivery"), 0);
  ASSERT_EQ(notified.size(), 2u);
  EXPECT_EQ(notified[1].areas, (std::set<ChangeArea>{ChangeArea::WebhookConfigs, ChangeArea::WebhookDeliveries}));
}

TEST_P(StoreBookkeepingWrites, WebhooksForAnEventMatchWholeItemsOfActiveConfigurations) {
  add_webhook("exact", "time_entry_started, time_entry_created", true, "2025-03-07 08:00:00.000");
  add_webhook("longer", "time_entry_created_extra", true, "2025-03-07 08:01:00.000");
  add_webhook("inactive", "time_entry_created", false, "2025-03-07 08:02:00.000");
  add_webhook("other", "client_created", true, "2025-03-07 08:03:00.000");
  auto found = store().webhooks_for_event(tavo_core::WebhookEvent::TimeEntryCreated);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->at(0).id, "exact");
  auto listed = store().list_webhooks();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 4u);
  EXPECT_EQ(listed->at(0).id, "other");  // newest first
}

TEST_P(StoreBookkeepingWrites, DueDeliveriesAndPruning) {
  add_webhook("w1", "time_entry_created");
  const Instant now = at(12, 0);
  add_delivery("young", "w1", "pending", at(11, 58, 1));   // 119 s old
  add_delivery("old", "w1", "pending", at(11, 57, 59));    // 121 s old
  add_delivery("retry-now", "w1", "retrying", at(9, 0), now);
  add_delivery("retry-later", "w1", "retrying", at(9, 1), at(12, 0, 1));
  add_delivery("done", "w1", "delivered", at(8, 0));
  auto due = store().due_webhook_deliveries(now);
  ASSERT_TRUE(due);
  EXPECT_EQ(ids_of(*due), (std::vector<std::string>{"retry-now", "old"}));

  auto limited = store().webhook_deliveries("w1", 2);
  ASSERT_TRUE(limited);
  EXPECT_EQ(ids_of(*limited), (std::vector<std::string>{"young", "old"}));
  auto none = store().webhook_deliveries("w1", 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  add_delivery("ancient-pending", "w1", "pending", testing::utc(2020, 1, 1, 0, 0));
  add_delivery("ancient-retrying", "w1", "retrying", testing::utc(2020, 1, 1, 0, 0));
  add_delivery("ancient-failed", "w1", "failed", testing::utc(2020, 1, 1, 0, 0));
  add_delivery("at-cutoff", "w1", "delivered", testing::utc(2025, 2, 5, 12, 0));
  auto pruned = store().prune_webhook_deliveries(30, now);
  ASSERT_TRUE(pruned);
  EXPECT_EQ(*pruned, 1);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM webhook_delivery WHERE id LIKE 'ancient-%'"), 2);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM webhook_delivery WHERE id = 'at-cutoff'"), 1);
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0].areas, (std::set<ChangeArea>{ChangeArea::WebhookDeliveries}));
  EXPECT_EQ(*store().prune_webhook_deliveries(30, now), 0);
  EXPECT_EQ(notified.size(), 1u);

  tavo_core::WebhookDelivery delivery = due->at(0);
  delivery.status = "delivered";
  delivery.response_code = 200;
  delivery.attempts = 2;
  ASSERT_TRUE(store().write_webhook_delivery(delivery));
  EXPECT_EQ(query_text("SELECT status || ' ' || response_code || ' ' || attempts FROM webhook_delivery WHERE id = "
                       "'retry-now'"),
            "delivered 200 2");
}

TEST_P(StoreBookkeepingWrites, ActivitySamples) {
  auto bare = store().insert_activity_sample(std::nullopt, std::nullopt, std::nullopt, at(9, 0, 0, 1'500'000));
  ASSERT_TRUE(bare) << bare.error().message();
  EXPECT_GT(bare->id, 0);
  EXPECT_EQ(bare->timestamp, at(9, 0, 0, 1'000'000));
  EXPECT_EQ(query_text("SELECT ifnull(app_bundle_id, 'N') || ifnull(app_name, 'N') || ifnull(window_title, 'N') || ' "
                       "' || timestamp FROM activity_sample"),
            "NNN " + ts(at(9, 0, 0, 1'000'000)));
  ASSERT_TRUE(store().insert_activity_sample(std::string("com.editor"), std::string("Editor"), std::string("a.cpp"),
                                             at(10, 0)));
  auto refused = store().insert_activity_sample(std::string("x"), std::string("bad \xC0"), std::nullopt, at(10, 0));
  ASSERT_FALSE(refused);

  auto between = store().activity_samples_between(at(9, 0, 0, 1'000'000), at(10, 0));
  ASSERT_TRUE(between);
  ASSERT_EQ(between->size(), 1u);  // the lower bound is in, the upper out
  EXPECT_EQ(between->at(0).id, bare->id);

  ASSERT_EQ(notified.size(), 2u);
  EXPECT_EQ(notified[0].areas, (std::set<ChangeArea>{ChangeArea::ActivitySamples}));
  auto pruned = store().prune_activity_samples(testing::utc(2025, 4, 6, 9, 30));  // 30 days after 9:30
  ASSERT_TRUE(pruned);
  EXPECT_EQ(*pruned, 1);
  EXPECT_EQ(query_text("SELECT app_name FROM activity_sample"), "Editor");
}

TEST_P(StoreBookkeepingWrites, DismissedProposalsAndOpenReviews) {
  EXPECT_TRUE(*store().set_day_proposal_dismissed("2025-03-07", "RANGE-1", true, at(9, 0)));
  EXPECT_FALSE(*store().set_day_proposal_dismissed("2025-03-07", "range-1", true, at(10, 0)));
  EXPECT_EQ(query_text("SELECT dismissed_at FROM dismissed_proposal"), ts(at(9, 0)));
  auto keys = store().dismissed_proposal_keys("2025-03-07");
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, (std::set<std::string>{"range-1"}));
  EXPECT_FALSE(*store().set_day_proposal_dismissed("2025-03-07", "never", false, at(9, 0)));
  EXPECT_TRUE(*store().set_day_proposal_dismissed("2025-03-07", "range-1", false, at(9, 0)));

  add_entry("ai", "site", at(9, 0), at(11, 0));
  add_entry("yesterday", "site", testing::utc(2025, 3, 6, 9, 0), testing::utc(2025, 3, 6, 10, 0));
  auto missing = store().upsert_open_ai_review(OpenAiReview{"nobody", std::nullopt, 1, 2}, at(9, 0));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Time entry not found");
  ASSERT_TRUE(store().upsert_open_ai_review(OpenAiReview{"ai", at(10, 0), 50, 120}, at(11, 0)));
  ASSERT_TRUE(store().upsert_open_ai_review(OpenAiReview{"ai", at(10, 30), 70, 120}, at(12, 0)));
  ASSERT_TRUE(store().upsert_open_ai_review(OpenAiReview{"yesterday", std::nullopt, 10, 60}, at(12, 0)));
  EXPECT_EQ(query_text("SELECT COUNT(*) || ' ' || max(created_at) FROM open_ai_review WHERE entry_id = 'ai'"),
            "1 " + ts(at(12, 0)));

  auto of_day = store().open_ai_reviews_of_day(testing::utc(2025, 3, 7, 0, 0), testing::utc(2025, 3, 8, 0, 0));
  ASSERT_TRUE(of_day) << of_day.error().message();
  ASSERT_EQ(of_day->size(), 1u);
  EXPECT_EQ(of_day->at(0).entry.id, "ai");
  EXPECT_EQ(of_day->at(0).active_end, at(10, 30));
  EXPECT_EQ(of_day->at(0).active_minutes, 70);

  EXPECT_TRUE(*store().delete_open_ai_review("AI"));
  EXPECT_FALSE(*store().delete_open_ai_review("ai"));
  exec("DELETE FROM time_entry WHERE id = 'yesterday'");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM open_ai_review"), 0);  // gone with its entry
  EXPECT_TRUE(notified.empty());
}

}  // namespace
}  // namespace tavo_storage
