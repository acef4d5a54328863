// Webhook secrets in a real Secret Service (gnome-keyring on the private bus of the CTest entry),
// read back with secret-tool: a save sets, keeps and clears the secret, and its bytes reach
// neither the database, its write-ahead log nor the log; without a Secret Service a save with a
// secret is refused with the credential store's text and stores nothing; with the keyring
// locked every secret change is refused and nothing reads as "no secret".

#include <gtest/gtest.h>

#include <date/tz.h>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "keyring_support.hpp"
#include "tavo_app/services/app_webhook_store.hpp"
#include "tavo_app/services/webhook_commands.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/db.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_webhooks/service.hpp"

namespace tavo_app::testing {
namespace {

using namespace services::webhooks_ipc;

constexpr char kSecret[] = "kr-secret-5f1c9a";

// What secret-tool prints for the webhook's item; empty when there is none.
std::string keyring_secret(const std::string& id) { return secret_tool_lookup(secrets::kWebhookSecretService, id); }

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WebhookSecretsFixture : public ::testing::Test {
 protected:
  void open(const char* marker_value) {
    const char* marker = std::getenv("TAVO_TEST_KEYRING");
    if (!marker || std::string_view(marker) != marker_value) GTEST_SKIP() << "needs the session bus of its CTest entry";
    auto opened = tavo_storage::db::open_or_recover(file(), date::locate_zone("Europe/Berlin"));
    ASSERT_TRUE(opened);
    store_ = std::make_unique<tavo_storage::Store>(opened->store);
    service_ = tavo_webhooks::WebhookService::create(
        std::make_shared<AppWebhookStore>(*store_, tavo_storage::StoreLocation{file(), {}}),
        std::make_shared<AppWebhookSecretStore>(secrets_), nullptr, std::string("no client in these tests"));
  }
  std::filesystem::path file() const { return dir_.path() / "tavo.sqlite"; }
  static ipc::WebhookInput input(std::optional<std::string> secret, std::optional<std::string> id = std::nullopt) {
    ipc::WebhookInput in;
    in.id = std::move(id);
    in.name = "Keyring";
    in.url = "https://hooks.example.com/tavo";
    in.events = {tavo_core::WebhookEvent::ProjectCreated};
    in.retry_attempts = 3;
    in.timeout_ms = 30000;
    in.secret = std::move(secret);
    return in;
  }

  tavo_testing::TempDir dir_;
  secrets::Secrets secrets_ = secrets::Secrets::with_credential_store();
  std::unique_ptr<tavo_storage::Store> store_;
  std::shared_ptr<tavo_webhooks::WebhookService> service_;
};

class SecretServiceKeyringWebhooks : public WebhookSecretsFixture {
 protected:
  void SetUp() override { open("running"); }
};

TEST_F(SecretServiceKeyringWebhooks, SetKeepAndClearReachTheKeyringAndNothingElse) {
  tavo_core::log::Capture capture;
  const auto id = save_webhook(*service_, input(std::string(kSecret)));
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(keyring_secret(*id), kSecret);

  ASSERT_TRUE(save_webhook(*service_, input(std::nullopt, *id)));
  EXPECT_EQ(keyring_secret(*id), kSecret) << "no secret keeps it";
  auto listed = list_webhooks(*service_);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_TRUE(listed->at(0).has_secret);

  for (const auto& path : {file(), std::filesystem::path(file().string() + "-wal")}) {
    EXPECT_EQ(file_bytes(path).find(kSecret), std::string::npos) << path;
  }
  for (const auto& record : capture.records()) EXPECT_EQ(record.message.find(kSecret), std::string::npos) << record.message;

  ASSERT_TRUE(save_webhook(*service_, input(std::string(), *id)));
  EXPECT_EQ(keyring_secret(*id), "") << "an empty secret clears it";
  EXPECT_FALSE(list_webhooks(*service_)->at(0).has_secret);
}

class SecretServiceUnavailableWebhooks : public WebhookSecretsFixture {
 protected:
  void SetUp() override { open("absent"); }
};

TEST_F(SecretServiceUnavailableWebhooks, ASaveWithASecretIsRefusedAndStoresNothing) {
  const auto refused = save_webhook(*service_, input(std::string(kSecret)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Webhook secret unavailable: The system credential store is locked or unavailable. Unlock it and try again.");
  EXPECT_TRUE(service_->store().list_webhooks().value().empty());
  EXPECT_EQ(file_bytes(file()).find(kSecret), std::string::npos);
}

constexpr char kUnavailable[] = "The system credential store is locked or unavailable. Unlock it and try again.";

class SecretServiceLockedKeyringWebhooks : public WebhookSecretsFixture {
 protected:
  void SetUp() override { open("locked"); }
};

// The failure rows with the keyring locked after a webhook got its secret: a create or change of
// a secret is refused with the credential store's text and changes nothing, a change that keeps
// the secret goes through, the secret reads as unavailable rather than absent (a delivery would
// otherwise go out unsigned), and a delete leaves the locked entry behind with a log line.
TEST_F(SecretServiceLockedKeyringWebhooks, EverySecretChangeIsRefusedAndNothingReadsAsNoSecret) {
  const auto id = save_webhook(*service_, input(std::string(kSecret)));
  ASSERT_TRUE(id) << id.error();
  ASSERT_EQ(keyring_secret(*id), kSecret);
  tavo_core::log::Capture capture;
  ASSERT_TRUE(lock_keyring());

  const std::string refused = std::string("Webhook secret unavailable: ") + kUnavailable;
  struct Case {
    const char* what;
    ipc::WebhookInput edit;
  };
  auto created = input(std::string("another-secret"));
  created.name = "Another";
  const std::vector<Case> refusals = {
      {"a new webhook with a secret", created},
      {"a new secret", input(std::string("replaced-secret"), *id)},
      {"a cleared secret", input(std::string(), *id)},
  };
  for (const auto& c : refusals) {
    const auto saved = save_webhook(*service_, c.edit);
    ASSERT_FALSE(saved) << c.what;
    EXPECT_EQ(saved.error(), refused) << c.what;
  }
  EXPECT_EQ(service_->store().list_webhooks().value().size(), 1u) << "the refused create stored nothing";

  auto kept = input(std::nullopt, *id);
  kept.name = "Renamed";
  ASSERT_TRUE(save_webhook(*service_, kept)) << "keeping the secret needs no keyring";
  const auto config = service_->store().get_webhook(*id).value();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->name, "Renamed");
  const auto secret = service_->webhook_secret(*config);
  ASSERT_FALSE(secret) << "a locked secret is no absent one";
  EXPECT_EQ(secret.error().text(), kUnavailable);
  const auto listed = list_webhooks(*service_);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_FALSE(listed->at(0).has_secret);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::services::webhooks_ipc",
                               "webhook list: credential store unreadable"));

  ASSERT_TRUE(unlock_keyring());
  EXPECT_EQ(keyring_secret(*id), kSecret) << "no refused change reached the keyring";
  EXPECT_EQ(service_->webhook_secret(*config).value(), kSecret);

  ASSERT_TRUE(lock_keyring());
  ASSERT_TRUE(delete_webhook(*service_, *id));
  EXPECT_TRUE(service_->store().list_webhooks().value().empty());
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_webhooks",
                               "Removing the secret of deleted webhook " + *id + " failed: " + kUnavailable));
  ASSERT_TRUE(unlock_keyring());
  EXPECT_EQ(keyring_secret(*id), kSecret) << "the locked entry stays behind";
  for (const auto& record : capture.records()) EXPECT_EQ(record.message.find(kSecret), std::string::npos) << record.message;
}

}  // namespace
}  // namespace tavo_app::testing
