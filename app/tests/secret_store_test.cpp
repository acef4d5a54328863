#include "tavo_app/secrets/secret_store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "state_fixture.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::secrets {
namespace {

using namespace std::chrono_literals;

// A backend that counts calls and fails while told to.
class CountingBackend final : public SecretBackend {
 public:
  explicit CountingBackend(int* calls, bool* failing) : calls_(calls), failing_(failing) {}
  BackendResult<std::optional<std::string>> read(std::string_view s, std::string_view a) override {
    ++*calls_;
    if (*failing_) return tavo_core::err(BackendFailure{"read", "locked"});
    return inner_->read(s, a);
  }
  BackendResult<void> write(std::string_view s, std::string_view a, std::string_view v) override {
    ++*calls_;
    if (*failing_) return tavo_core::err(BackendFailure{"write", "locked"});
    return inner_->write(s, a, v);
  }
  BackendResult<void> remove(std::string_view s, std::string_view a) override {
    ++*calls_;
    if (*failing_) return tavo_core::err(BackendFailure{"delete", "locked"});
    return inner_->remove(s, a);
  }

 private:
  int* calls_;
  bool* failing_;
  std::unique_ptr<SecretBackend> inner_ = make_memory_backend();
};

class SecretStoreTest : public ::testing::Test {
 protected:
};

// The same checks on any backend that keeps what it is given.
void expect_round_trips(const Secrets& secrets) {
  const auto& store = *secrets.store;
  ASSERT_TRUE(store.remove("app.quabil.tavo.test", "nobody"));  // absence is success
  EXPECT_EQ(store.read("app.quabil.tavo.test", "nobody").value(), std::nullopt);
  ASSERT_TRUE(store.write("app.quabil.tavo.test", "one", "first"));
  ASSERT_TRUE(store.write("app.quabil.tavo.test", "one", "second"));
  EXPECT_EQ(store.read("app.quabil.tavo.test", "one").value(), "second");
  EXPECT_EQ(store.read("app.quabil.tavo.test", "two").value(), std::nullopt);
  ASSERT_TRUE(store.remove("app.quabil.tavo.test", "one"));
  EXPECT_EQ(store.read("app.quabil.tavo.test", "one").value(), std::nullopt);

  WebhookSecretStore webhooks(secrets);
  ASSERT_TRUE(webhooks.set("hook-1", "s3cret"));
  EXPECT_EQ(store.read(kWebhookSecretService, "hook-1").value(), "s3cret");
  EXPECT_EQ(webhooks.get("hook-1").value(), "s3cret");
  ASSERT_TRUE(webhooks.remove("hook-1"));

  ASSERT_TRUE(write_backup_password(secrets, ""));
  EXPECT_FALSE(has_backup_password(secrets));
  ASSERT_TRUE(write_backup_password(secrets, "pw"));
  EXPECT_TRUE(has_backup_password(secrets));
  EXPECT_EQ(read_backup_password(secrets).value(), "pw");
  ASSERT_TRUE(write_backup_password(secrets, ""));
  EXPECT_EQ(read_backup_password(secrets).value(), std::nullopt);
}

TEST_F(SecretStoreTest, TheMemoryBackendKeepsSecretsForTheProcess) {
  auto secrets = Secrets::in_memory();
  expect_round_trips(secrets);
  // An empty stored secret comes back empty from memory.
  ASSERT_TRUE(secrets.store->write("s", "a", ""));
  EXPECT_EQ(secrets.store->read("s", "a").value(), std::string());
  // A new store knows nothing of another one.
  EXPECT_EQ(Secrets::in_memory().store->read("s", "a").value(), std::nullopt);
}

TEST_F(SecretStoreTest, AFailedReadIsNotRepeatedForThreeHundredSeconds) {
  int calls = 0;
  bool failing = true;
  auto secrets = Secrets::with_backend(SecretStore::Kind::credential_store,
                                       std::make_unique<CountingBackend>(&calls, &failing));
  tavo_core::log::Capture capture;
  auto failed = read_backup_password(secrets);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "The system credential store is locked or unavailable. Unlock it and try again.");
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, kLogTarget, "credential store read: locked"));
  const auto t = secrets.cache->state.failed;
  EXPECT_EQ(calls, 1);
  failing = false;
  EXPECT_FALSE(has_backup_password(secrets, t + 299s));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(has_backup_password(secrets, t + 300s));
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(has_backup_password(secrets, t + 301s));  // known now: no password
  EXPECT_EQ(calls, 2);

  // A failed write leaves the cache as it was.
  failing = true;
  ASSERT_FALSE(write_backup_password(secrets, "pw"));
  EXPECT_FALSE(has_backup_password(secrets));
  EXPECT_EQ(secrets.cache->state.kind, BackupPasswordState::Kind::known);
}

TEST_F(SecretStoreTest, TheUnavailableTextFollowsTheInterfaceLanguage) {
  SecretStore store(SecretStore::Kind::memory, make_memory_backend());
  EXPECT_EQ(store.unavailable_error("open", "x"),
            "The system credential store is locked or unavailable. Unlock it and try again.");
  store.follow_language([] { return std::string("de"); });
  EXPECT_EQ(store.unavailable_error("open", "x"),
            "Der Schlüsselbund des Systems ist gesperrt oder nicht verfügbar. Entsperre ihn und versuche es erneut.");
}


class SecretServiceKeyring : public SecretStoreTest {
 protected:
  void SetUp() override {
    SecretStoreTest::SetUp();
    const char* marker = std::getenv("TAVO_TEST_KEYRING");
    if (!marker || std::string_view(marker) != "running") GTEST_SKIP() << "needs the keyring session of its CTest entry";
  }
};

TEST_F(SecretServiceKeyring, SecretsRoundTripThroughTheSecretService) {
  auto secrets = Secrets::with_credential_store();
  expect_round_trips(secrets);
}

TEST_F(SecretServiceKeyring, AStoredEmptySecretReadsAsNothingAndItemsAreOurs) {
  auto secrets = Secrets::with_credential_store();
  ASSERT_TRUE(secrets.store->write("app.quabil.tavo.test", "empty", ""));
  EXPECT_EQ(secrets.store->read("app.quabil.tavo.test", "empty").value(), std::nullopt);
  ASSERT_TRUE(secrets.store->write("app.quabil.tavo.test", "a", "one"));
  ASSERT_TRUE(secrets.store->write("app.quabil.tavo.other", "a", "two"));
  EXPECT_EQ(secrets.store->read("app.quabil.tavo.test", "a").value(), "one");
  EXPECT_EQ(secrets.store->read("app.quabil.tavo.other", "a").value(), "two");
  // A second handle (another process start) reads what the first stored.
  EXPECT_EQ(Secrets::with_credential_store().store->read("app.quabil.tavo.test", "a").value(), "one");
}

class SecretServiceUnavailable : public SecretStoreTest {
 protected:
  void SetUp() override {
    SecretStoreTest::SetUp();
    const char* marker = std::getenv("TAVO_TEST_KEYRING");
    if (!marker || std::string_view(marker) != "absent") GTEST_SKIP() << "needs the empty bus of its CTest entry";
  }
};

TEST_F(SecretServiceUnavailable, EveryCallFailsWithTheOneText) {
  auto secrets = Secrets::with_credential_store();
  tavo_core::log::Capture capture;
  const std::string text = "The system credential store is locked or unavailable. Unlock it and try again.";
  auto read = secrets.store->read("app.quabil.tavo.test", "a");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), text);
  auto written = secrets.store->write("app.quabil.tavo.test", "a", "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), text);
  auto removed = secrets.store->remove("app.quabil.tavo.test", "a");
  ASSERT_FALSE(removed);
  for (const char* step : {"credential store read: ", "credential store write: ", "credential store delete: "}) {
    EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, kLogTarget, step)) << step;
  }
  EXPECT_FALSE(has_backup_password(secrets));
}

}  // namespace
}  // namespace tavo_app::secrets
