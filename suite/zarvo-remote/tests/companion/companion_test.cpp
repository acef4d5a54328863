#include "zarvo_remote/companion/companion.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/companion_fakes.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_remote/base64url.hpp"
#include "zarvo_remote/companion/shared_files.hpp"
#include "zarvo_remote/desktop/session_handler.hpp"

namespace zarvo_remote::companion {
namespace {

namespace fs = std::filesystem;
using pairing::SuiteFile;
using pairing::SuitePairing;
using fakes::filled_key;
using fakes::ManualClock;
using fakes::ManualMonotonic;
using fakes::MemoryKeyStore;
using wire::AppId;

constexpr std::int64_t kStart = 1'750'000'000;
const std::string kId = "00112233445566778899aabbccddeeff";

PairingId id_of(const std::string& text) { return *pairing_id_from_hex(text); }

std::string entry(const std::string& id, std::string_view label) { return "zarvo-remote-" + id + "-" + std::string(label); }

SuitePairing offer_record(std::string id, AppId origin, std::int64_t expires_at) {
  return SuitePairing{std::move(id), expires_at - 600, expires_at, origin, {}, {}, {}, {}, {}};
}

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class CompanionTest : public ::testing::Test {
 protected:
  fs::path own() const { return dir.path() / "data" / "companion"; }
  fs::path shared() const { return dir.path() / "container" / "remote"; }

  tavo_core::Result<std::shared_ptr<Companion>, std::string> open(AppId app = AppId::tavo) {
    return Companion::open(CompanionParts{.companion_folder = own(),
                                          .shared_folder = shared(),
                                          .own_app = app,
                                          .desktop_name = "Schreibtisch",
                                          .key_store = store,
                                          .clock = clock,
                                          .host = {},
                                          .claim_gate = true,
                                          .notify = [this] { ++notified; },
                                          .monotonic = steady.source()});
  }
  std::shared_ptr<Companion> opened() {
    auto companion = open();
    EXPECT_TRUE(companion) << companion.error();
    return companion ? *companion : nullptr;
  }
  void write_shared(const SuiteFile& file) {
    fs::create_directories(shared());
    ASSERT_TRUE(write_atomically(shared() / "pairings.json", pairing::encode_pairings_file(file)));
  }
  SuiteFile shared_on_disk() const { return *read_shared_pairings(shared()); }
  void store_key(const std::string& id, std::string_view label, const Key& key) {
    store->entries[entry(id, label)] = base64url_encode(key);
  }

  tavo_testing::TempDir dir;
  std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart);
  ManualMonotonic steady;
  std::atomic<int> notified{0};
};

TEST(PairingIdFromHex, TakesExactlyThirtyTwoDigitsOfEitherCase) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {{"00112233445566778899aabbccddeeff", true},
                        {"00112233445566778899AABBCCDDEEFF", true},
                        {"00112233445566778899aabbccddeef", false},
                        {"00112233445566778899aabbccddeeff0", false},
                        {"00112233445566778899aabbccddeefg", false},
                        {"0011223344556677-899aabbccddeeff", false},
                        {"", false}};
  for (const Case& c : cases) EXPECT_EQ(pairing_id_from_hex(c.text).has_value(), c.valid) << c.text;
  EXPECT_EQ(pairing_id_text(*pairing_id_from_hex("00112233445566778899AABBCCDDEEFF")), kId);
}

TEST(PairingOffer, ExpiresTenMinutesAfterItWasMadeWithFreshIdsAndKeys) {
  auto first = PairingOffer::create("Schreibtisch", AppId::tavo, 1000);
  auto second = PairingOffer::create("Schreibtisch", AppId::tavo, 1000);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->expires_at, 1600);
  EXPECT_EQ(first->name, "Schreibtisch");
  EXPECT_NE(first->id, second->id);
  EXPECT_NE(first->key, second->key);
}

TEST_F(CompanionTest, OpenCreatesTheFoldersAndStartsEmptyWithoutWarnings) {
  tavo_core::log::Capture capture;
  auto companion = opened();
  ASSERT_TRUE(companion);
  EXPECT_TRUE(fs::is_directory(own() / "staging"));
  EXPECT_TRUE(fs::is_directory(shared() / "apps"));
  EXPECT_TRUE(fs::is_directory(shared() / "sealed"));
  EXPECT_EQ(companion->local_state(), pairing::Local{});
  EXPECT_EQ(companion->shared_view().file, SuiteFile{});
  EXPECT_TRUE(capture.records().empty());
}

TEST_F(CompanionTest, AnUndecodableLocalStateStopsOpen) {
  write_text(own() / "pairings.json", "{\"received\": 3}");
  auto companion = open();
  ASSERT_FALSE(companion);
  EXPECT_EQ(companion.error().rfind("pairings.json: ", 0), 0u) << companion.error();
}

TEST_F(CompanionTest, AnUndecodableSharedFileWarnsAndOpenGoesOn) {
  write_text(shared() / "pairings.json", "{ nope");
  tavo_core::log::Capture capture;
  auto companion = opened();
  ASSERT_TRUE(companion);
  EXPECT_EQ(companion->shared_view().file, SuiteFile{});
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "zarvo_remote::companion",
                               "zarvo remote: shared pairings not readable: pairings.json: "));
}

TEST_F(CompanionTest, AnUncreatableSharedFolderFailsOpenWithItsReason) {
  write_text(dir.path() / "container", "a file where the folder belongs");
  auto companion = open();
  ASSERT_FALSE(companion);
  EXPECT_EQ(companion.error().rfind("remote folder: ", 0), 0u) << companion.error();
}

TEST_F(CompanionTest, PruneDropsReceivedItemsOfExactlyOneHundredEightyDays) {
  pairing::Local local;
  wire::ItemId old_item;
  old_item.bytes[0] = 1;
  wire::ItemId young_item;
  young_item.bytes[0] = 2;
  local.received = {{old_item, kStart - 15'552'000}, {young_item, kStart - 15'551'999}};
  write_text(own() / "pairings.json", pairing::encode_local_state(local));
  auto companion = opened();
  companion->prune();
  EXPECT_FALSE(companion->received_at(old_item));
  EXPECT_TRUE(companion->received_at(young_item));
  const auto saved = *tavo_core::file_io::read_file(own() / "pairings.json");
  const auto written_at = fs::last_write_time(own() / "pairings.json");

  companion->prune();
  EXPECT_EQ(*tavo_core::file_io::read_file(own() / "pairings.json"), saved);
  EXPECT_EQ(fs::last_write_time(own() / "pairings.json"), written_at);
}

TEST_F(CompanionTest, PruneRemovesOnlyOwnUnclaimedOffersMoreThanADayPastExpiry) {
  const std::string edge = "10000000000000000000000000000000";
  const std::string stale = "20000000000000000000000000000000";
  const std::string claiming = "30000000000000000000000000000000";
  const std::string foreign = "40000000000000000000000000000000";
  const std::string claimed = "50000000000000000000000000000000";
  SuitePairing claimed_record = offer_record(claimed, AppId::tavo, kStart - 90'000);
  claimed_record.claimed_at = kStart - 95'000;
  write_shared(SuiteFile{{offer_record(edge, AppId::tavo, kStart - 86'400),
                          offer_record(stale, AppId::tavo, kStart - 86'401),
                          offer_record(claiming, AppId::tavo, kStart - 86'401),
                          offer_record(foreign, AppId::pelu, kStart - 90'000), claimed_record},
                         {}});
  store_key(stale, kQrLabel, filled_key(1));
  store_key(claiming, kPendingLabel, filled_key(2));
  auto companion = opened();
  companion->prune();

  std::vector<std::string> left;
  for (const auto& p : shared_on_disk().pairings) left.push_back(p.id);
  EXPECT_EQ(left, (std::vector<std::string>{edge, claiming, foreign, claimed}));
  EXPECT_FALSE(store->has(entry(stale, kQrLabel)));
  EXPECT_TRUE(store->has(entry(claiming, kPendingLabel)));
  EXPECT_TRUE(companion->pairings_file_changed());
}

TEST_F(CompanionTest, AStartedOfferIsRemovedOnlyAfterItsExpiryAndADay) {
  auto companion = opened();
  auto offer = PairingOffer::create("Schreibtisch", AppId::tavo, kStart);
  ASSERT_TRUE(offer);
  ASSERT_TRUE(companion->start_pairing(*offer));
  const std::string id = pairing_id_text(offer->id);
  clock->set(kStart + 600 + 86'400);
  companion->prune();
  EXPECT_EQ(shared_on_disk().pairings.size(), 1u);
  clock->set(kStart + 600 + 86'401);
  companion->prune();
  EXPECT_TRUE(shared_on_disk().pairings.empty());
  EXPECT_FALSE(store->has(entry(id, kQrLabel)));
}

TEST_F(CompanionTest, ALinkKeyCountsUntilItsExpirySecondAndAClaimedKeyAfter) {
  const std::string linked = "10000000000000000000000000000000";
  write_shared(SuiteFile{{offer_record(linked, AppId::tavo, kStart)}, {}});
  store_key(linked, kQrLabel, filled_key(1));
  auto companion = opened();
  EXPECT_TRUE(companion->has_usable_pairing());
  clock->set(kStart + 1);
  EXPECT_FALSE(companion->has_usable_pairing());
  ASSERT_TRUE(companion->set_pairing_key(linked, kPendingLabel, filled_key(2)));
  EXPECT_TRUE(companion->has_usable_pairing());
}

TEST_F(CompanionTest, HandshakePairingsSkipPairingsWithoutKeysAndInvalidIds) {
  const std::string with_link = "10000000000000000000000000000000";
  const std::string with_key = "20000000000000000000000000000000";
  const std::string without = "30000000000000000000000000000000";
  const std::string invalid = "not-an-id";
  write_shared(SuiteFile{{offer_record(with_link, AppId::tavo, kStart), offer_record(without, AppId::tavo, kStart),
                          offer_record(with_key, AppId::pelu, kStart + 5), offer_record(invalid, AppId::tavo, kStart)},
                         {}});
  store_key(with_link, kQrLabel, filled_key(1));
  store_key(with_key, kKeyLabel, filled_key(3));
  store_key(invalid, kQrLabel, filled_key(4));
  auto companion = opened();
  const auto candidates = companion->handshake_pairings();
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].id, id_of(with_link));
  EXPECT_EQ(candidates[0].qr_key, filled_key(1));
  EXPECT_FALSE(candidates[0].key);
  EXPECT_EQ(candidates[1].id, id_of(with_key));
  EXPECT_EQ(candidates[1].key, filled_key(3));
  EXPECT_EQ(candidates[1].expires_at, kStart + 5);
  EXPECT_NE(candidates[1].qr_key, Key{});
}

TEST_F(CompanionTest, KeyTextsOtherThanFortyThreeCharactersReadAsAbsent) {
  const std::string id = "10000000000000000000000000000000";
  write_shared(SuiteFile{{offer_record(id, AppId::tavo, kStart)}, {}});
  const std::string good = base64url_encode(filled_key(7));
  ASSERT_EQ(good.size(), 43u);
  store->entries[entry(id, kQrLabel)] = good.substr(0, 42);
  store->entries[entry(id, kPendingLabel)] = good + "=";
  store->entries[entry(id, kKeyLabel)] = good + "A";
  auto companion = opened();
  EXPECT_EQ(companion->find_pairing(id), PairingKeys{});
  store->entries[entry(id, kKeyLabel)] = good;
  auto again = opened();
  EXPECT_EQ(again->find_pairing(id).key, filled_key(7));
}

TEST_F(CompanionTest, AFailingStoreIsAskedAgainOnlyAfterSixtySeconds) {
  write_shared(SuiteFile{{offer_record(kId, AppId::tavo, kStart)}, {}});
  store->fail_reads = true;
  auto companion = opened();
  tavo_core::log::Capture capture;
  EXPECT_FALSE(companion->keys_available());
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "zarvo_remote::companion",
                               "zarvo remote: credential store not readable: store locked"));
  const int reads = store->reads;
  steady.at += std::chrono::seconds(59);
  EXPECT_FALSE(companion->keys_available());
  EXPECT_EQ(store->reads, reads);
  store->fail_reads = false;
  EXPECT_FALSE(companion->keys_available());
  steady.at += std::chrono::seconds(1);
  EXPECT_TRUE(companion->keys_available());
  EXPECT_GT(store->reads, reads);
}

class PairingFlowTest : public CompanionTest {
 protected:
  void SetUp() override {
    companion = opened();
    auto made = PairingOffer::create("Schreibtisch", AppId::tavo, kStart);
    ASSERT_TRUE(made);
    offer = *made;
    id = pairing_id_text(offer.id);
    ASSERT_TRUE(companion->start_pairing(offer));
  }

  std::shared_ptr<Companion> companion;
  PairingOffer offer;
  std::string id;
};

TEST_F(PairingFlowTest, StartingStoresTheLinkKeyAndAddsTheOffer) {
  EXPECT_EQ(store->entries.at(entry(id, kQrLabel)), base64url_encode(offer.key));
  const SuiteFile file = shared_on_disk();
  ASSERT_EQ(file.pairings.size(), 1u);
  EXPECT_EQ(file.pairings[0], offer_record(id, AppId::tavo, kStart + 600));
  EXPECT_EQ(companion->find_pairing(id).qr, offer.key);
}

TEST_F(PairingFlowTest, AFailedStartLeavesNoLinkKey) {
  fs::remove(shared() / "pairings.json");
  fs::create_directory(shared() / "pairings.json");
  auto made = PairingOffer::create("Schreibtisch", AppId::tavo, kStart);
  auto started = companion->start_pairing(*made);
  EXPECT_FALSE(started);
  EXPECT_FALSE(store->has(entry(pairing_id_text(made->id), kQrLabel)));
  EXPECT_FALSE(companion->find_pairing(pairing_id_text(made->id)).qr);
}

TEST_F(PairingFlowTest, AClaimThenItsConfirmationMakeThePairingActive) {
  ASSERT_TRUE(companion->claim_pairing(offer.id, filled_key(9), "Annas Handy", "123 456"));
  SuitePairing claimed = shared_on_disk().pairings.at(0);
  EXPECT_EQ(claimed.device_name, "Annas Handy");
  EXPECT_EQ(claimed.claim_code, "123 456");
  EXPECT_FALSE(claimed.claimed_at);
  EXPECT_EQ(companion->find_pairing(id).pending, filled_key(9));

  clock->set(kStart + 30);
  ASSERT_TRUE(companion->confirm_key(offer.id, filled_key(9)));
  claimed = shared_on_disk().pairings.at(0);
  EXPECT_EQ(claimed.claimed_at, kStart + 30);
  EXPECT_EQ(claimed.holders, std::vector<AppId>{AppId::tavo});
  EXPECT_EQ(claimed.last_seen_at.at(AppId::tavo), kStart + 30);
  EXPECT_EQ(companion->find_pairing(id), (PairingKeys{offer.key, std::nullopt, filled_key(9)}));
  EXPECT_FALSE(store->has(entry(id, kPendingLabel)));
  EXPECT_GE(notified, 1);

  const std::string before = *tavo_core::file_io::read_file(shared() / "pairings.json");
  clock->set(kStart + 90);
  EXPECT_TRUE(companion->confirm_key(offer.id, filled_key(9)));
  EXPECT_EQ(*tavo_core::file_io::read_file(shared() / "pairings.json"), before);
  auto other = companion->confirm_key(offer.id, filled_key(8));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "pending key changed");
  auto again = companion->claim_pairing(offer.id, filled_key(5), "Zweites", "000 000");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "pairing no longer claimable");
}

TEST_F(PairingFlowTest, AConfirmationWithAnotherKeyChangesNothing) {
  ASSERT_TRUE(companion->claim_pairing(offer.id, filled_key(9), "Annas Handy", "123 456"));
  const std::string before = *tavo_core::file_io::read_file(shared() / "pairings.json");
  auto confirmed = companion->confirm_key(offer.id, filled_key(8));
  ASSERT_FALSE(confirmed);
  EXPECT_EQ(confirmed.error(), "pending key changed");
  EXPECT_EQ(*tavo_core::file_io::read_file(shared() / "pairings.json"), before);
  EXPECT_EQ(companion->find_pairing(id).pending, filled_key(9));
  auto gone = companion->confirm_key(id_of("ffffffffffffffffffffffffffffffff"), filled_key(9));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "pairing gone");
}

TEST_F(PairingFlowTest, EmptyOrControlOnlyDeviceNamesBecomeHandy) {
  for (const std::string& name : {std::string(), std::string("\x01\x02\n\t")}) {
    ASSERT_TRUE(companion->claim_pairing(offer.id, filled_key(9), name, "123 456"));
    EXPECT_EQ(shared_on_disk().pairings.at(0).device_name, "Handy");
  }
}

TEST_F(PairingFlowTest, OffersOfOtherApplicationsCannotBeClaimedHere) {
  const std::string foreign = "40000000000000000000000000000000";
  SuiteFile file = shared_on_disk();
  file.pairings.push_back(offer_record(foreign, AppId::pelu, kStart + 600));
  write_shared(file);
  auto claimed = companion->claim_pairing(id_of(foreign), filled_key(9), "Handy", "123 456");
  ASSERT_FALSE(claimed);
  EXPECT_EQ(claimed.error(), "pairing no longer claimable");
  EXPECT_FALSE(store->has(entry(foreign, kPendingLabel)));
}

TEST_F(PairingFlowTest, RevokingForgetsTheKeysAndListsTheIdOnce) {
  write_text(shared() / "sealed" / (id + ".pelu"), "sealed");
  clock->set(kStart + 50);
  ASSERT_TRUE(companion->revoke_pairing(id));
  SuiteFile file = shared_on_disk();
  EXPECT_TRUE(file.pairings.empty());
  EXPECT_EQ(file.revoked, (std::vector<pairing::SuiteRevoked>{{id, kStart + 50}}));
  EXPECT_FALSE(store->has(entry(id, kQrLabel)));
  EXPECT_FALSE(fs::exists(shared() / "sealed" / (id + ".pelu")));

  file.pairings.push_back(offer_record(id, AppId::tavo, kStart + 600));
  write_shared(file);
  clock->set(kStart + 80);
  ASSERT_TRUE(companion->revoke_pairing(id));
  EXPECT_EQ(shared_on_disk().revoked, (std::vector<pairing::SuiteRevoked>{{id, kStart + 50}}));

  auto unknown = companion->revoke_pairing(id);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Diese Kopplung gibt es nicht mehr.");
}

TEST_F(PairingFlowTest, AFinishedSessionRecordsLastSeenAndCountsDeliveries) {
  desktop::SessionReport report;
  report.pairing_id = offer.id;
  report.delivered = {wire::ItemId{}, wire::ItemId{{1}}};
  clock->set(kStart + 70);
  const int before = notified;
  companion->session_finished(report);
  EXPECT_EQ(shared_on_disk().pairings.at(0).last_seen_at.at(AppId::tavo), kStart + 70);
  EXPECT_EQ(companion->received_this_session(), 2u);
  EXPECT_EQ(notified, before + 1);

  clock->set(kStart + 99);
  companion->session_finished(tavo_core::err(desktop::storage_failure("disk full")));
  EXPECT_EQ(shared_on_disk().pairings.at(0).last_seen_at.at(AppId::tavo), kStart + 70);
  EXPECT_EQ(companion->received_this_session(), 2u);
  EXPECT_EQ(notified, before + 2);
}

TEST_F(CompanionTest, OldPairingsAreForgottenOnceAllTheirKeysAreDeleted) {
  pairing::Local local;
  local.pairings = {"a1", "b2"};
  write_text(own() / "pairings.json", pairing::encode_local_state(local));
  store->entries[entry("a1", kKeyLabel)] = "x";
  auto companion = opened();
  store->fail_writes = true;
  tavo_core::log::Capture capture;
  companion->forget_old_pairings();
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "zarvo_remote::companion",
                               "zarvo remote: old pairing key not deleted yet"));
  EXPECT_EQ(companion->local_state().pairings, (std::vector<std::string>{"a1", "b2"}));
  store->fail_writes = false;
  companion->forget_old_pairings();
  EXPECT_TRUE(companion->local_state().pairings.empty());
  EXPECT_FALSE(store->has(entry("a1", kKeyLabel)));
  auto reopened = opened();
  EXPECT_TRUE(reopened->local_state().pairings.empty());
}

}  // namespace
}  // namespace zarvo_remote::companion
