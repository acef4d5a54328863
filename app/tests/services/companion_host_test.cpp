#include "tavo_app/services/companion_host.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "state_fixture.hpp"
#include "tavo_app/secrets/secret_store.hpp"
#include "tavo_app/services/companion_key_store.hpp"
#include "tavo_storage/store.hpp"
#include "zarvo_remote/desktop/session_handler.hpp"

namespace tavo_app::services::companion {
namespace {

namespace fs = std::filesystem;
using zarvo_remote::wire::ItemKind;

class NoImporter final : public RemoteEntryImporter {
 public:
  void entry_imported(const tavo_storage::ImportedEntry&) override { ++calls; }
  int calls = 0;
};

class CompanionHostTest : public testing::StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    load();
  }
  AppCompanionHost host_over(StoreAccess access) {
    return AppCompanionHost(dir.path() / "companion", std::move(access), importer);
  }
  std::shared_ptr<NoImporter> importer = std::make_shared<NoImporter>();
};

TEST_F(CompanionHostTest, TakesTimeEntriesOfAtMostSixtyFourKibibytes) {
  auto host = host_over([this] { return &store(); });
  EXPECT_TRUE(host.accepts_kind(ItemKind::time_entry));
  EXPECT_FALSE(host.accepts_kind(ItemKind::receipt));
  EXPECT_FALSE(host.accepts_kind(ItemKind::recording));
  for (const ItemKind kind : {ItemKind::receipt, ItemKind::recording, ItemKind::time_entry}) {
    EXPECT_EQ(host.max_item_size(kind), 65'536u);
  }
}

TEST_F(CompanionHostTest, ImportsAndAnswersTheCatalogThroughTheStore) {
  fs::create_directories(dir.path() / "companion");
  auto host = host_over([this] { return &store(); });
  const std::int64_t now = tavo_core::Instant::now().unix_seconds();
  const fs::path staged = dir.path() / "entry";
  std::ofstream(staged) << "{\"id\":\"8c3a5f0e-1d2b-4c6a-9e7f-0a1b2c3d4e5f\",\"start\":" << now - 600
                        << ",\"end\":" << now - 60 << ",\"utcOffsetSecs\":0,\"note\":\"\"}";
  zarvo_remote::wire::ItemMeta item;
  item.kind = ItemKind::time_entry;
  item.plain_len = 100;
  auto outcome = host.import_staged_entry(item, staged);
  EXPECT_TRUE(std::holds_alternative<zarvo_remote::desktop::StoreOutcome::Stored>(outcome.value));
  EXPECT_EQ(importer->calls, 1);
  auto catalog = host.catalog_for(std::nullopt);
  ASSERT_TRUE(catalog);
  EXPECT_FALSE(host.catalog_for(catalog->generated_at));
  EXPECT_TRUE(fs::exists(dir.path() / "companion" / "catalog-state.json"));
}

TEST_F(CompanionHostTest, WithoutTheApplicationTheTimeWaitsOnThePhone) {
  auto host = host_over([] { return nullptr; });
  auto outcome = host.import_staged_entry({}, dir.path() / "entry");
  const auto* later = std::get_if<zarvo_remote::desktop::StoreOutcome::Later>(&outcome.value);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->code, zarvo_remote::wire::LaterCode::not_ready);
  EXPECT_FALSE(host.catalog_for(std::nullopt));
}

TEST(CompanionKeyStore, PassesTheSecretStoresAnswersUnderTheCompanionService) {
  auto secrets = std::make_shared<secrets::SecretStore>(secrets::SecretStore::Kind::memory, secrets::make_memory_backend());
  auto keys = companion_key_store(CompanionSecretStore(secrets));
  EXPECT_EQ(*keys->get("zarvo-remote-app-private"), std::nullopt);
  ASSERT_TRUE(keys->set("zarvo-remote-app-private", "value"));
  EXPECT_EQ(*keys->get("zarvo-remote-app-private"), "value");
  EXPECT_EQ(*secrets->read("app.quabil.tavo.remote", "zarvo-remote-app-private"), "value");
  ASSERT_TRUE(keys->remove("zarvo-remote-app-private"));
  ASSERT_TRUE(keys->remove("zarvo-remote-app-private"));
  EXPECT_EQ(*keys->get("zarvo-remote-app-private"), std::nullopt);
}

TEST(CompanionSecrets, PassCallsThroughUnderTheCompanionsServiceName) {
  auto secrets = secrets::Secrets::in_memory();
  CompanionSecretStore companion(secrets.store);
  EXPECT_EQ(companion.read("device-key").value(), std::nullopt);
  ASSERT_TRUE(companion.write("device-key", "s3cret"));
  EXPECT_EQ(companion.read("device-key").value(), "s3cret");
  EXPECT_EQ(secrets.store->read("app.quabil.tavo.remote", "device-key").value(), "s3cret");
  EXPECT_EQ(secrets.store->read("app.quabil.tavo", "device-key").value(), std::nullopt);
  ASSERT_TRUE(companion.remove("device-key"));
  EXPECT_EQ(companion.read("device-key").value(), std::nullopt);
  EXPECT_TRUE(companion.remove("never-written"));
}

}  // namespace
}  // namespace tavo_app::services::companion
