// Creating, changing and deleting webhooks: the order of the secret store and database steps,
// what a failed database write puts back, and the limits applied to an edit. The stores are
// in-memory ones that record every call and fail on request (the real stores are tested with
// the application).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tavo_core/log.hpp"
#include "tavo_webhooks/service.hpp"

namespace {

using tavo_core::WebhookConfig;
using tavo_core::WebhookEvent;
using tavo_webhooks::SecretChange;
using tavo_webhooks::WebhookEdit;
using tavo_webhooks::WebhookError;
using tavo_webhooks::WebhookService;
template <class T>
using StoreResult = tavo_webhooks::StoreResult<T>;

struct MemoryStore : tavo_webhooks::WebhookStore {
  mutable std::map<std::string, WebhookConfig> rows;
  bool fail_get = false, fail_create = false, fail_update = false, fail_delete = false;
  mutable std::vector<std::string> calls;

  StoreResult<std::vector<WebhookConfig>> list_webhooks() const override { return std::vector<WebhookConfig>{}; }
  StoreResult<std::optional<WebhookConfig>> get_webhook(std::string_view id) const override {
    calls.push_back("get");
    if (fail_get) return tavo_core::err(std::string("database is locked"));
    auto row = rows.find(std::string(id));
    if (row == rows.end()) return std::optional<WebhookConfig>{};
    return std::optional<WebhookConfig>{row->second};
  }
  StoreResult<void> create_webhook(const WebhookConfig& webhook) const override {
    calls.push_back("create");
    if (fail_create) return tavo_core::err(std::string("disk I/O error"));
    rows[webhook.id] = webhook;
    return tavo_core::ok;
  }
  StoreResult<void> update_webhook(const WebhookConfig& webhook) const override {
    calls.push_back("update");
    if (fail_update) return tavo_core::err(std::string("disk I/O error"));
    if (!rows.contains(webhook.id)) return tavo_core::err(std::string("Webhook not found"));
    rows[webhook.id] = webhook;
    return tavo_core::ok;
  }
  StoreResult<bool> delete_webhook(std::string_view id) const override {
    calls.push_back("delete");
    if (fail_delete) return tavo_core::err(std::string("disk I/O error"));
    return rows.erase(std::string(id)) > 0;
  }
  StoreResult<std::vector<WebhookConfig>> active_webhooks_for_event(WebhookEvent) const override {
    return std::vector<WebhookConfig>{};
  }
  StoreResult<void> create_delivery(const tavo_core::WebhookDelivery&) const override { return tavo_core::ok; }
  StoreResult<void> update_delivery(const tavo_core::WebhookDelivery&) const override { return tavo_core::ok; }
  StoreResult<std::vector<tavo_core::WebhookDelivery>> due_deliveries(tavo_core::Instant,
                                                                      std::chrono::nanoseconds) const override {
    return std::vector<tavo_core::WebhookDelivery>{};
  }
  StoreResult<std::int64_t> prune_deliveries(tavo_core::Instant) const override { return std::int64_t{0}; }
  StoreResult<std::vector<tavo_core::WebhookDelivery>> list_deliveries(std::optional<std::string_view>,
                                                                       std::size_t) const override {
    return std::vector<tavo_core::WebhookDelivery>{};
  }
};

struct MemorySecrets : tavo_webhooks::WebhookSecretStore {
  mutable std::map<std::string, std::string> entries;
  bool fail_get = false, fail_set = false, fail_remove = false;
  mutable std::vector<std::string> calls;  // "get id", "set id", "remove id"; never the secret

  StoreResult<std::optional<std::string>> get(std::string_view id) const override {
    calls.push_back("get " + std::string(id));
    if (fail_get) return tavo_core::err(std::string("keyring locked"));
    auto entry = entries.find(std::string(id));
    if (entry == entries.end()) return std::optional<std::string>{};
    return std::optional<std::string>{entry->second};
  }
  StoreResult<void> set(std::string_view id, std::string_view secret) const override {
    calls.push_back("set " + std::string(id));
    if (fail_set) return tavo_core::err(std::string("keyring locked"));
    entries[std::string(id)] = std::string(secret);
    return tavo_core::ok;
  }
  StoreResult<void> remove(std::string_view id) const override {
    calls.push_back("remove " + std::string(id));
    if (fail_remove) return tavo_core::err(std::string("keyring locked"));
    entries.erase(std::string(id));
    return tavo_core::ok;
  }
};

class WebhookConfigOps : public ::testing::Test {
 protected:
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
  std::shared_ptr<WebhookService> service =
      WebhookService::create(store, secrets, nullptr, std::string("no client in these tests"));

  static WebhookEdit edit(SecretChange secret = SecretChange::keep()) {
    WebhookEdit e;
    e.name = " Billing ";
    e.url = "https://hooks.example.com/tavo";
    e.events = {WebhookEvent::ClientUpdated, WebhookEvent::TimeEntryCreated};
    e.is_active = false;
    e.retry_attempts = 5;
    e.timeout = 2000;
    e.secret = std::move(secret);
    return e;
  }
  // A stored webhook "w1", optionally with an entry in the secret store.
  void stored(std::optional<std::string> entry = std::nullopt, std::optional<std::string> legacy = std::nullopt) {
    WebhookConfig w;
    w.id = "w1";
    w.name = "Old";
    w.url = "https://old.example.com/";
    w.events = "client_updated";
    w.created_at = *tavo_core::Instant::from_unix(1'700'000'000);
    w.updated_at = w.created_at;
    w.secret = legacy;
    store->rows["w1"] = w;
    if (entry) secrets->entries["w1"] = *entry;
  }
};

TEST_F(WebhookConfigOps, ACreatedWebhookHasANewIdTheEditAndTheSecretOutsideTheRow) {
  auto created = service->create_webhook(edit(SecretChange::set("s3cret")));
  ASSERT_TRUE(created);
  EXPECT_EQ(created->id.size(), 36u);
  EXPECT_EQ(created->id[14], '4');
  EXPECT_EQ(created->name, " Billing ");  // copied unchanged
  EXPECT_EQ(created->url, "https://hooks.example.com/tavo");
  EXPECT_EQ(created->events, "time_entry_created,client_updated");
  EXPECT_FALSE(created->is_active);
  EXPECT_EQ(created->retry_attempts, 5);
  EXPECT_EQ(created->timeout, 2000);
  ASSERT_TRUE(created->created_at);
  EXPECT_EQ(created->created_at, created->updated_at);
  EXPECT_FALSE(created->secret);
  ASSERT_TRUE(store->rows.contains(created->id));
  EXPECT_FALSE(store->rows[created->id].secret);
  EXPECT_EQ(secrets->entries[created->id], "s3cret");
  EXPECT_EQ(secrets->calls, std::vector<std::string>{"set " + created->id});

  auto other = service->create_webhook(edit());
  ASSERT_TRUE(other);
  EXPECT_NE(other->id, created->id);
}

TEST_F(WebhookConfigOps, TheLimitsApplyToRetriesAndTimeout) {
  struct Case {
    std::int32_t retries, timeout, want_retries, want_timeout;
  };
  for (const auto& c : {Case{15, 500, 10, 1000}, Case{-2, 400000, 0, 300000}, Case{0, 1000, 0, 1000},
                        Case{10, 300000, 10, 300000}}) {
    auto e = edit();
    e.retry_attempts = c.retries;
    e.timeout = c.timeout;
    auto created = service->create_webhook(e);
    ASSERT_TRUE(created);
    EXPECT_EQ(store->rows[created->id].retry_attempts, c.want_retries) << c.retries;
    EXPECT_EQ(store->rows[created->id].timeout, c.want_timeout) << c.timeout;
  }
}

TEST_F(WebhookConfigOps, ACreateWhoseSecretCannotBeStoredWritesNothing) {
  secrets->fail_set = true;
  auto created = service->create_webhook(edit(SecretChange::set("s3cret")));
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), WebhookError::secret("keyring locked"));
  EXPECT_TRUE(store->calls.empty());
}

TEST_F(WebhookConfigOps, AFailedInsertRemovesTheEntryUnderTheNewIdWhateverTheSecretChange) {
  store->fail_create = true;
  for (const auto& change : {SecretChange::set("s3cret"), SecretChange::clear(), SecretChange::keep()}) {
    secrets->calls.clear();
    auto created = service->create_webhook(edit(change));
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), WebhookError::storage("disk I/O error"));
    ASSERT_FALSE(secrets->calls.empty());
    EXPECT_TRUE(secrets->calls.back().starts_with("remove ")) << secrets->calls.back();
    EXPECT_EQ(secrets->calls.size(), change.kind == SecretChange::Kind::set ? 2u : 1u);
  }
  EXPECT_TRUE(secrets->entries.empty());

  secrets->fail_remove = true;
  tavo_core::log::Capture capture;
  EXPECT_FALSE(service->create_webhook(edit(SecretChange::set("s3cret"))));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_webhooks", "Removing the secret of the unsaved webhook "));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_webhooks", " failed: keyring locked"));
  for (const auto& record : capture.records()) EXPECT_EQ(record.message.find("s3cret"), std::string::npos);
}

TEST_F(WebhookConfigOps, AnUpdateKeepsTheIdAndCreationTimeAndStampsTheChange) {
  stored("old-secret");
  auto updated = service->update_webhook("w1", edit());
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->id, "w1");
  EXPECT_EQ(updated->created_at, *tavo_core::Instant::from_unix(1'700'000'000));
  ASSERT_TRUE(updated->updated_at);
  EXPECT_GT(*updated->updated_at, *updated->created_at);
  EXPECT_EQ(store->rows["w1"].name, " Billing ");
  EXPECT_EQ(store->rows["w1"].events, "time_entry_created,client_updated");
  // Keep without a legacy value: no call to the secret store at all.
  EXPECT_TRUE(secrets->calls.empty());
  EXPECT_EQ(secrets->entries["w1"], "old-secret");
}

TEST_F(WebhookConfigOps, KeepMovesALegacyValueIntoTheSecretStore) {
  stored(std::nullopt, "legacy");
  auto updated = service->update_webhook("w1", edit());
  ASSERT_TRUE(updated);
  EXPECT_EQ(secrets->entries["w1"], "legacy");
  EXPECT_FALSE(store->rows["w1"].secret);
  EXPECT_FALSE(updated->secret);

  // An empty legacy value is none.
  stored(std::nullopt, "");
  secrets->entries.clear();
  secrets->calls.clear();
  ASSERT_TRUE(service->update_webhook("w1", edit()));
  EXPECT_TRUE(secrets->calls.empty());
  EXPECT_FALSE(store->rows["w1"].secret);
}

TEST_F(WebhookConfigOps, SetAndClearChangeTheEntry) {
  stored("old-secret");
  ASSERT_TRUE(service->update_webhook("w1", edit(SecretChange::set("new-secret"))));
  EXPECT_EQ(secrets->entries["w1"], "new-secret");
  EXPECT_EQ(secrets->calls, (std::vector<std::string>{"get w1", "set w1"}));
  secrets->calls.clear();
  ASSERT_TRUE(service->update_webhook("w1", edit(SecretChange::clear())));
  EXPECT_FALSE(secrets->entries.contains("w1"));
  EXPECT_EQ(secrets->calls, (std::vector<std::string>{"get w1", "remove w1"}));
}

TEST_F(WebhookConfigOps, AFailedWriteRestoresThePreviousEntry) {
  stored("old-secret");
  store->fail_update = true;
  auto cleared = service->update_webhook("w1", edit(SecretChange::clear()));
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error(), WebhookError::storage("disk I/O error"));
  EXPECT_EQ(secrets->entries["w1"], "old-secret");
  EXPECT_EQ(secrets->calls, (std::vector<std::string>{"get w1", "remove w1", "set w1"}));
  EXPECT_EQ(store->rows["w1"].name, "Old");

  // Without a previous entry, the restore removes the one just set.
  secrets->entries.clear();
  secrets->calls.clear();
  ASSERT_FALSE(service->update_webhook("w1", edit(SecretChange::set("new-secret"))));
  EXPECT_FALSE(secrets->entries.contains("w1"));
  EXPECT_EQ(secrets->calls, (std::vector<std::string>{"get w1", "set w1", "remove w1"}));

  // A restore that fails is logged; the answer stays the storage error. The change (set)
  // succeeds and the restoring set fails.
  struct FailSecondSet : MemorySecrets {
    mutable int sets = 0;
    StoreResult<void> set(std::string_view id, std::string_view secret) const override {
      if (++sets > 1) return tavo_core::err(std::string("keyring gone"));
      return MemorySecrets::set(id, secret);
    }
  };
  tavo_core::log::Capture capture;
  auto second = std::make_shared<FailSecondSet>();
  second->entries["w1"] = "old-secret";
  auto service2 = WebhookService::create(store, second, nullptr, std::string("none"));
  EXPECT_FALSE(service2->update_webhook("w1", edit(SecretChange::set("new-secret"))));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_webhooks",
                               "Restoring the secret of webhook w1 failed: keyring gone"));
  for (const auto& record : capture.records()) {
    EXPECT_EQ(record.message.find("old-secret"), std::string::npos);
    EXPECT_EQ(record.message.find("new-secret"), std::string::npos);
  }
}

TEST_F(WebhookConfigOps, AnUnreadableOrUnchangeableEntryLeavesRecordAndEntryUntouched) {
  stored("old-secret");
  secrets->fail_get = true;
  auto unread = service->update_webhook("w1", edit(SecretChange::set("new-secret")));
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error(), WebhookError::secret("keyring locked"));
  EXPECT_EQ(secrets->calls, std::vector<std::string>{"get w1"});
  EXPECT_EQ(store->calls, std::vector<std::string>{"get"});

  secrets->fail_get = false;
  secrets->fail_remove = true;
  store->calls.clear();
  auto unchanged = service->update_webhook("w1", edit(SecretChange::clear()));
  ASSERT_FALSE(unchanged);
  EXPECT_EQ(unchanged.error(), WebhookError::secret("keyring locked"));
  EXPECT_EQ(store->calls, std::vector<std::string>{"get"});
  EXPECT_EQ(secrets->entries["w1"], "old-secret");
  EXPECT_EQ(store->rows["w1"].name, "Old");
}

TEST_F(WebhookConfigOps, AnUnknownIdIsNotFoundBeforeAnySecretCall) {
  auto updated = service->update_webhook("nope", edit(SecretChange::set("x")));
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error(), WebhookError::not_found());
  auto deleted = service->delete_webhook("nope");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(), WebhookError::not_found());
  EXPECT_TRUE(secrets->calls.empty());

  store->fail_get = true;
  auto unreadable = service->update_webhook("w1", edit());
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), WebhookError::storage("database is locked"));
  EXPECT_EQ(service->delete_webhook("w1").error(), WebhookError::storage("database is locked"));
}

TEST_F(WebhookConfigOps, DeleteRemovesTheRowThenTheEntry) {
  stored("old-secret");
  ASSERT_TRUE(service->delete_webhook("w1"));
  EXPECT_FALSE(store->rows.contains("w1"));
  EXPECT_FALSE(secrets->entries.contains("w1"));

  // An entry already missing is no failure.
  stored();
  EXPECT_TRUE(service->delete_webhook("w1"));

  // A failed delete keeps both.
  stored("old-secret");
  store->fail_delete = true;
  auto kept = service->delete_webhook("w1");
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error(), WebhookError::storage("disk I/O error"));
  EXPECT_TRUE(store->rows.contains("w1"));
  EXPECT_EQ(secrets->entries["w1"], "old-secret");

  // An entry that cannot be removed is logged; the delete still succeeds.
  store->fail_delete = false;
  secrets->fail_remove = true;
  tavo_core::log::Capture capture;
  EXPECT_TRUE(service->delete_webhook("w1"));
  EXPECT_FALSE(store->rows.contains("w1"));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_webhooks",
                               "Removing the secret of deleted webhook w1 failed: keyring locked"));
}

TEST_F(WebhookConfigOps, ReadingTheSecretOfAnUnsavedOrEmptyEntry) {
  WebhookConfig unsaved;
  unsaved.secret = "legacy";
  auto none = service->webhook_secret(unsaved);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_TRUE(secrets->calls.empty());

  stored("");
  auto empty = service->webhook_secret(store->rows["w1"]);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, std::optional<std::string>(""));
}

TEST_F(WebhookConfigOps, ALegacyValueIsMovedOnceAndTheRowCleared) {
  stored(std::nullopt, "legacy");
  tavo_core::log::Capture capture;
  auto read = service->webhook_secret(store->rows["w1"]);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, std::optional<std::string>("legacy"));
  EXPECT_EQ(secrets->entries["w1"], "legacy");
  EXPECT_FALSE(store->rows["w1"].secret);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, "tavo_webhooks",
                               "Webhook secret migrated to credential store (webhook w1)"));

  // The entry wins over a legacy value still carried in memory.
  auto again = store->rows["w1"];
  again.secret = "stale";
  EXPECT_EQ(*service->webhook_secret(again), std::optional<std::string>("legacy"));

  // An unreadable store falls back to the legacy value, or reports the failure without one.
  secrets->fail_get = true;
  EXPECT_EQ(*service->webhook_secret(again), std::optional<std::string>("stale"));
  EXPECT_EQ(service->webhook_secret(store->rows["w1"]).error(), WebhookError::secret("keyring locked"));
  for (const auto& record : capture.records()) EXPECT_EQ(record.message.find("stale"), std::string::npos);
}

}  // namespace
