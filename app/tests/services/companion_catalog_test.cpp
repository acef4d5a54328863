#include "tavo_app/services/companion_catalog.hpp"

#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_storage/store.hpp"
#include "zarvo_remote/desktop/session_handler.hpp"

namespace tavo_app::services::companion {
namespace {

namespace fs = std::filesystem;

class PhoneCatalogTest : public testing::StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    load();
    fs::create_directories(folder());
  }
  fs::path folder() const { return dir.path() / "companion"; }
  tavo_core::Instant at(std::int64_t seconds) { return *tavo_core::Instant::from_unix(seconds); }
  std::string text() { return catalog_text(*store().clients_and_projects(at(kNow))); }

  static constexpr std::int64_t kNow = 1'780'000'000;
};

TEST_F(PhoneCatalogTest, AnUnchangedCatalogKeepsItsRevisionAndACurrentPhoneGetsNothing) {
  PhoneCatalog catalog(folder(), std::nullopt);
  auto first = catalog.catalog_for(store(), std::nullopt, at(kNow));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->generated_at, kNow);
  EXPECT_EQ(text(), "[[],[]]");
  auto second = catalog.catalog_for(store(), kNow - 1, at(kNow + 50));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->generated_at, kNow);
  EXPECT_FALSE(catalog.catalog_for(store(), kNow, at(kNow + 60)));
  EXPECT_FALSE(catalog.catalog_for(store(), kNow + 5, at(kNow + 60)));
  EXPECT_EQ(load_catalog_state(folder())->generated_at, kNow);
}

TEST_F(PhoneCatalogTest, AChangeGetsALargerRevisionEvenWhenTheClockWentBack) {
  const std::string project = add_project("Site", "Acme");
  PhoneCatalog catalog(folder(), std::nullopt);
  ASSERT_TRUE(catalog.catalog_for(store(), std::nullopt, at(kNow)));
  exec("UPDATE client SET name = 'Acme AG' WHERE id = '" + client_of(project) + "'");
  auto renamed = catalog.catalog_for(store(), std::nullopt, at(kNow - 500));
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->generated_at, kNow + 1);
  EXPECT_NE(renamed->bytes.find("Acme AG"), std::string::npos);
}

TEST_F(PhoneCatalogTest, ArchivedClientsLeaveWithTheirProjectsAndBlankColoursAreNull) {
  const std::string site = add_project("Site", "Acme");
  const std::string other = add_project("Other", "Nordlys");
  exec("UPDATE client SET color = '   ' WHERE id = '" + client_of(site) + "'");
  exec("UPDATE client SET color = '  #5B8DEF' WHERE id = '" + client_of(other) + "'");
  EXPECT_EQ(text(), "[[{\"id\":\"" + client_of(site) + "\",\"name\":\"Acme\"},{\"id\":\"" + client_of(other) +
                        "\",\"name\":\"Nordlys\"}],[{\"id\":\"" + other + "\",\"name\":\"Other\",\"color\":\"  #5B8DEF\",\"clientId\":\"" +
                        client_of(other) + "\"},{\"id\":\"" + site + "\",\"name\":\"Site\",\"color\":null,\"clientId\":\"" +
                        client_of(site) + "\"}]]");
  exec("UPDATE client SET is_active = 0 WHERE id = '" + client_of(site) + "'");
  EXPECT_EQ(text().find(site), std::string::npos);
}

TEST_F(PhoneCatalogTest, ALostStateFileStartsAgainAtTheCurrentTime) {
  {
    PhoneCatalog catalog(folder(), load_catalog_state(folder()));
    ASSERT_TRUE(catalog.catalog_for(store(), std::nullopt, at(kNow)));
  }
  fs::remove(folder() / kCatalogStateFile);
  PhoneCatalog restarted(folder(), load_catalog_state(folder()));
  auto answer = restarted.catalog_for(store(), kNow, at(kNow + 900));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->generated_at, kNow + 900);
}

}  // namespace
}  // namespace tavo_app::services::companion
