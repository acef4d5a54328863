// Webhook secrets in a real Secret Service (gnome-keyring on the private bus of the CTest entry),
// read back with secret-tool: a save sets, keeps and clears the secret, and its bytes reach
// neither the database, its write-ahead log nor the log; without a Secret Service a save with a
// secret is refused with the credential store's text and stores nothing.

#include <gtest/gtest.h>

#include <date/tz.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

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
std::string keyring_secret(const std::string& id) {
  const std::string command = "secret-tool lookup service " + std::string(secrets::kWebhookSecretService) + " account '" + id + "'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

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

}  // namespace
}  // namespace tavo_app::testing
