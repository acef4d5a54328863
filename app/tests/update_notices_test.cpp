// The available-update slot, the install step's "nothing downloaded" text, the export error
// line and the companion host's remembered catalog state.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "state_fixture.hpp"
#include "tavo_app/commands/reports.hpp"
#include "tavo_app/services/companion_catalog.hpp"
#include "tavo_app/updater/available_update.hpp"

namespace tavo_app::testing {
namespace {

using updater::AvailableUpdateSlot;
using updater::set_available_update;

TEST(AvailableUpdate, TellsWhetherTheVersionOnOfferChanged) {
  AvailableUpdateSlot slot;
  EXPECT_TRUE(set_available_update(slot, "0.20.0"));
  EXPECT_FALSE(set_available_update(slot, "0.20.0"));
  EXPECT_TRUE(set_available_update(slot, "0.20.1"));
  EXPECT_TRUE(set_available_update(slot, std::nullopt));
  EXPECT_FALSE(set_available_update(slot, std::nullopt));
  EXPECT_EQ(slot.get(), std::nullopt);
}

TEST(AvailableUpdate, OfWritersOfTheSameValueExactlyOneSeesTheChange) {
  AvailableUpdateSlot slot;
  std::atomic<int> changed{0};
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([&] { changed += set_available_update(slot, "1.0.0") ? 1 : 0; });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(changed.load(), 1);
  EXPECT_EQ(slot.get(), "1.0.0");
}

class InstallNotices : public StateFixture {};

TEST_F(InstallNotices, NothingDownloadedIsTheTranslatedNotice) {
  auto nothing = updater::update_not_downloaded_message([] { return updater::NothingDownloaded{}; }, *state);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), "Download the update first.");

  auto other = updater::update_not_downloaded_message([] { return std::string("signature refused"); }, *state);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "signature refused");
  EXPECT_TRUE(updater::update_not_downloaded_message([] { return std::monostate{}; }, *state));

  set_settings([](settings::AppSettings& s) { s.language = "de"; });
  auto german = updater::update_not_downloaded_message([] { return updater::NothingDownloaded{}; }, *state);
  ASSERT_FALSE(german);
  EXPECT_NE(german.error(), "Download the update first.");
  EXPECT_FALSE(german.error().empty());
}

TEST_F(InstallNotices, AnExportErrorNamesTheTitleAndTheError) {
  EXPECT_EQ(commands::reports::export_error_message(*state, "disk full"), "Export failed: disk full");
}

TEST(CompanionCatalogState, OnlyAReadableWellFormedFileGivesAState) {
  TempDir dir;
  const auto file = dir.path() / "catalog-state.json";
  EXPECT_EQ(services::companion::load_catalog_state(dir.path()), std::nullopt) << "missing";
  write_file(file, "");
  EXPECT_EQ(services::companion::load_catalog_state(dir.path()), std::nullopt) << "empty";
  write_file(file, "{\"fingerprint\": 5}");
  EXPECT_EQ(services::companion::load_catalog_state(dir.path()), std::nullopt) << "malformed";
  const std::string fingerprint(64, 'a');
  write_file(file, "{\"fingerprint\":\"" + fingerprint + "\",\"generatedAt\":1700000000}");
  EXPECT_EQ(services::companion::load_catalog_state(dir.path()), (ipc::CatalogState{fingerprint, 1700000000}));
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_EQ(services::companion::load_catalog_state(dir.path()), std::nullopt) << "a folder in its place";
}

}  // namespace
}  // namespace tavo_app::testing
