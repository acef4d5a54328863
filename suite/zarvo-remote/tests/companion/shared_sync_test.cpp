#include <gtest/gtest.h>

#include <fstream>

#include "support/companion_fakes.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_remote/base64url.hpp"
#include "zarvo_remote/companion/companion.hpp"
#include "zarvo_remote/companion/share.hpp"
#include "zarvo_remote/companion/shared_files.hpp"

namespace zarvo_remote::companion {
namespace {

namespace fs = std::filesystem;
using fakes::filled_key;
using fakes::ManualClock;
using fakes::ManualMonotonic;
using fakes::MemoryKeyStore;
using pairing::SuiteFile;
using tavo_core::log::Level;
using wire::AppId;

constexpr std::int64_t kNow = 1'760'000'000;
constexpr std::string_view kShare = "zarvo_remote::companion::share";

std::string key_entry(const std::string& id) { return "zarvo-remote-" + id + "-key"; }

// Two applications of the suite on one shared folder, each with its own folder and store.
class SuiteTest : public ::testing::Test {
 protected:
  struct App {
    std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
    std::shared_ptr<Companion> companion;
  };

  App open_app(AppId app) {
    App opened;
    auto companion = Companion::open(CompanionParts{.companion_folder = dir.path() / std::string(wire::name(app)),
                                                    .shared_folder = shared(),
                                                    .own_app = app,
                                                    .desktop_name = "Schreibtisch",
                                                    .key_store = opened.store,
                                                    .clock = clock,
                                                    .host = {},
                                                    .claim_gate = true,
                                                    .notify = {},
                                                    .monotonic = steady.source()});
    EXPECT_TRUE(companion) << companion.error();
    opened.companion = *companion;
    return opened;
  }
  fs::path shared() const { return dir.path() / "remote"; }
  SuiteFile on_disk() const { return *read_shared_pairings(shared()); }
  void write_shared(const SuiteFile& file) {
    ASSERT_TRUE(write_atomically(shared() / "pairings.json", pairing::encode_pairings_file(file)));
  }

  // Tavo pairs a phone whose confirmed key is `key`; the pairing's id.
  std::string pair_phone(Companion& companion, const Key& key) {
    auto offer = PairingOffer::create("Schreibtisch", companion.own_app(), clock->now());
    EXPECT_TRUE(companion.start_pairing(*offer));
    EXPECT_TRUE(companion.claim_pairing(offer->id, key, "Handy", "123 456"));
    EXPECT_TRUE(companion.confirm_key(offer->id, key));
    return pairing_id_text(offer->id);
  }

  tavo_testing::TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow);
  ManualMonotonic steady;
};

TEST_F(SuiteTest, AConfirmedKeyReachesTheSiblingSealedAndItBecomesAHolder) {
  App tavo = open_app(AppId::tavo);
  App pelu = open_app(AppId::pelu);
  ASSERT_TRUE(pelu.companion->app_keypair());
  const std::string id = pair_phone(*tavo.companion, filled_key(9));
  EXPECT_TRUE(share::sealed_waiting(shared(), id, AppId::pelu));
  EXPECT_TRUE(fs::exists(shared() / "apps" / "tavo.pub"));

  EXPECT_TRUE(pelu.companion->sync_shared_pairings());
  EXPECT_EQ(pelu.companion->find_pairing(id).key, filled_key(9));
  EXPECT_EQ(pelu.store->entries.at(key_entry(id)), base64url_encode(filled_key(9)));
  EXPECT_FALSE(share::sealed_waiting(shared(), id, AppId::pelu));
  EXPECT_EQ(on_disk().pairings.at(0).holders, (std::vector<AppId>{AppId::tavo, AppId::pelu}));

  tavo.companion->sync_shared_pairings();
  EXPECT_FALSE(share::sealed_waiting(shared(), id, AppId::pelu));
  EXPECT_FALSE(pelu.companion->sync_shared_pairings());

  clock->set(kNow + 10);
  ASSERT_TRUE(tavo.companion->revoke_pairing(id));
  EXPECT_TRUE(pelu.companion->sync_shared_pairings());
  EXPECT_EQ(pelu.companion->find_pairing(id), PairingKeys{});
  EXPECT_FALSE(pelu.store->has(key_entry(id)));
}

TEST_F(SuiteTest, AChangedSiblingKeyIsNotTrustedUntilThePinsAreForgotten) {
  App tavo = open_app(AppId::tavo);
  App pelu = open_app(AppId::pelu);
  ASSERT_TRUE(pelu.companion->app_keypair());
  const std::string id = pair_phone(*tavo.companion, filled_key(9));
  ASSERT_TRUE(share::take_sealed(shared(), id, AppId::pelu));
  ASSERT_TRUE(share::write_public_key(shared(), AppId::pelu, filled_key(0x55)));

  tavo_core::log::Capture capture;
  tavo.companion->sync_shared_pairings();
  EXPECT_TRUE(capture.contains(Level::warn, kShare,
                               "zarvo remote: public key of pelu changed; not sharing the pairing with it"));
  EXPECT_FALSE(share::sealed_waiting(shared(), id, AppId::pelu));

  tavo.companion->forget_pins();
  tavo.companion->sync_shared_pairings();
  EXPECT_TRUE(share::sealed_waiting(shared(), id, AppId::pelu));
}

TEST_F(SuiteTest, AKeyTheSiblingCannotStoreComesBackInTheNextRound) {
  App tavo = open_app(AppId::tavo);
  App pelu = open_app(AppId::pelu);
  ASSERT_TRUE(pelu.companion->app_keypair());
  const std::string id = pair_phone(*tavo.companion, filled_key(9));
  pelu.store->refused.insert(key_entry(id));
  tavo_core::log::Capture capture;
  pelu.companion->sync_shared_pairings();
  EXPECT_FALSE(pelu.companion->find_pairing(id).key);
  EXPECT_TRUE(capture.contains(Level::warn, kShare, "zarvo remote: pairing key not stored: store refused"));
  EXPECT_TRUE(share::sealed_waiting(shared(), id, AppId::pelu));

  pelu.store->refused.clear();
  EXPECT_TRUE(pelu.companion->sync_shared_pairings());
  EXPECT_EQ(pelu.companion->find_pairing(id).key, filled_key(9));
}

TEST_F(SuiteTest, AWaitingCopyOfAKeyAlreadyHeldIsDeletedUnopened) {
  App tavo = open_app(AppId::tavo);
  const std::string id = pair_phone(*tavo.companion, filled_key(9));
  ASSERT_TRUE(share::write_sealed(shared(), id, AppId::tavo, std::vector<std::uint8_t>(80, 7)));
  tavo_core::log::Capture capture;
  tavo.companion->sync_shared_pairings();
  EXPECT_FALSE(share::sealed_waiting(shared(), id, AppId::tavo));
  EXPECT_FALSE(capture.contains(Level::warn, kShare, "could not be opened"));
}

TEST_F(SuiteTest, APairingIdWithoutASealedPathIsReportedForEachSibling) {
  App tavo = open_app(AppId::tavo);
  App pelu = open_app(AppId::pelu);
  App ranvo = open_app(AppId::ranvo);
  ASSERT_TRUE(pelu.companion->app_keypair() && ranvo.companion->app_keypair());
  const std::string id(65, 'a');
  pairing::SuitePairing claimed{id, kNow - 600, kNow, AppId::tavo, {}, kNow - 10, {}, {}, {AppId::tavo}};
  write_shared(SuiteFile{{claimed}, {}});
  tavo.store->entries[key_entry(id)] = base64url_encode(filled_key(9));
  tavo_core::log::Capture capture;
  tavo.companion->sync_shared_pairings();
  EXPECT_TRUE(capture.contains(Level::warn, kShare, "zarvo remote: pairing key not sealed for ranvo: invalid pairing id"));
  EXPECT_TRUE(capture.contains(Level::warn, kShare, "zarvo remote: pairing key not sealed for pelu: invalid pairing id"));
}

TEST_F(SuiteTest, RevocationsOlderThanThirtyDaysArePruned) {
  App tavo = open_app(AppId::tavo);
  write_shared(SuiteFile{{}, {{"aa", kNow - 2'592'000}, {"bb", kNow - 2'592'001}}});
  tavo.companion->sync_shared_pairings();
  EXPECT_EQ(on_disk().revoked, (std::vector<pairing::SuiteRevoked>{{"aa", kNow - 2'592'000}}));
}

TEST_F(SuiteTest, AnUndecodableFileEndsTheRoundAndTheHolderRegistration) {
  App tavo = open_app(AppId::tavo);
  std::ofstream(shared() / "pairings.json") << "[";
  tavo_core::log::Capture capture;
  EXPECT_FALSE(tavo.companion->sync_shared_pairings());
  EXPECT_TRUE(capture.contains(Level::warn, kShare,
                               "zarvo remote: shared pairings not readable, skipping this round: pairings.json: "));
  EXPECT_FALSE(fs::exists(shared() / "apps" / "tavo.pub"));
  EXPECT_FALSE(tavo.companion->register_holder("aa"));
  EXPECT_TRUE(capture.contains(Level::warn, kShare, "zarvo remote: holder not registered: pairings.json: "));
}

TEST_F(SuiteTest, RegisteringAHolderRewritesTheFileAndAddsOnlyOnce) {
  App tavo = open_app(AppId::tavo);
  EXPECT_FALSE(tavo.companion->register_holder("aa"));
  EXPECT_EQ(*tavo_core::file_io::read_file(shared() / "pairings.json"), "{\n  \"pairings\": [],\n  \"revoked\": []\n}");
  write_shared(SuiteFile{{pairing::SuitePairing{"aa", 1, 2, AppId::pelu, {}, 3, {}, {}, {AppId::pelu}}}, {}});
  EXPECT_TRUE(tavo.companion->register_holder("aa"));
  EXPECT_FALSE(tavo.companion->register_holder("aa"));
  EXPECT_FALSE(tavo.companion->register_holder("bb"));
  EXPECT_EQ(on_disk().pairings.at(0).holders, (std::vector<AppId>{AppId::pelu, AppId::tavo}));
}

TEST_F(SuiteTest, AnUnreadablePrivateKeyIsReplacedAndPublished) {
  for (const std::string& bad : {std::string(42, 'A'), std::string(42, 'A') + "="}) {
    App tavo = open_app(AppId::tavo);
    tavo.store->entries["zarvo-remote-app-private"] = bad;
    tavo_core::log::Capture capture;
    const auto pair = tavo.companion->app_keypair();
    ASSERT_TRUE(pair);
    EXPECT_TRUE(capture.contains(Level::warn, kShare, "zarvo remote: app key unreadable, creating a new one"));
    EXPECT_EQ(decode_key_text(tavo.store->entries.at("zarvo-remote-app-private")), pair->private_key);
    EXPECT_EQ(share::read_public_key(shared(), AppId::tavo), pair->public_key);
    EXPECT_EQ(tavo.companion->app_keypair()->public_key, pair->public_key);
  }
}

TEST_F(SuiteTest, AnUnreadableStoreGivesNoKeyPairAndNoRound) {
  App tavo = open_app(AppId::tavo);
  tavo.store->entries["zarvo-remote-app-private"] = "kept";
  tavo.store->fail_reads = true;
  tavo_core::log::Capture capture;
  EXPECT_FALSE(tavo.companion->app_keypair());
  EXPECT_TRUE(capture.contains(Level::warn, kShare, "zarvo remote: credential store not readable: store locked"));
  EXPECT_FALSE(tavo.companion->sync_shared_pairings());
  tavo.store->fail_reads = false;
  EXPECT_EQ(tavo.store->entries.at("zarvo-remote-app-private"), "kept");
}

}  // namespace
}  // namespace zarvo_remote::companion
