#include "zarvo_remote/companion/core_session_handler.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <fstream>

#include "support/companion_fakes.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_remote/companion/share.hpp"
#include "zarvo_remote/companion/shared_files.hpp"

namespace zarvo_remote::companion {
namespace {

namespace fs = std::filesystem;
using fakes::filled_key;
using wire::AppId;

class CountingHost final : public CompanionHost {
 public:
  bool accepts_kind(wire::ItemKind kind) const override { return kind == wire::ItemKind::time_entry; }
  desktop::StoreOutcome import_staged_entry(const wire::ItemMeta&, const fs::path&) override {
    ++imports;
    return answer;
  }
  std::uint64_t max_item_size(wire::ItemKind) const override { return 65'536; }
  std::optional<desktop::CatalogSnapshot> catalog_for(std::optional<std::int64_t> have) override {
    return desktop::CatalogSnapshot{have.value_or(0), "catalog"};
  }
  int imports = 0;
  desktop::StoreOutcome answer{desktop::StoreOutcome::Stored{}};
};

class HandlerTest : public ::testing::Test {
 protected:
  std::shared_ptr<Companion> open(bool claim_gate = true) {
    auto companion = Companion::open(CompanionParts{.companion_folder = dir.path() / "own",
                                                    .shared_folder = shared(),
                                                    .own_app = AppId::tavo,
                                                    .desktop_name = "Schreibtisch",
                                                    .key_store = std::make_shared<fakes::MemoryKeyStore>(),
                                                    .clock = std::make_shared<fakes::ManualClock>(5000),
                                                    .host = host,
                                                    .claim_gate = claim_gate,
                                                    .notify = [this] { ++notified; },
                                                    .monotonic = {}});
    EXPECT_TRUE(companion) << companion.error();
    return *companion;
  }
  fs::path shared() const { return dir.path() / "remote"; }
  wire::ItemMeta entry_item(std::uint8_t n, wire::ItemKind kind = wire::ItemKind::time_entry) {
    wire::ItemMeta item;
    item.item_id.bytes[0] = n;
    item.kind = kind;
    return item;
  }
  void add_pairing(const std::string& id) {
    ASSERT_TRUE(write_atomically(shared() / "pairings.json",
                                 pairing::encode_pairings_file({{{id, 1, 2, AppId::tavo, {}, 1, {}, {}, {AppId::tavo}}}, {}})));
  }

  tavo_testing::TempDir dir;
  std::shared_ptr<CountingHost> host = std::make_shared<CountingHost>();
  asio::io_context io;
  int notified = 0;
};

TEST_F(HandlerTest, HolderAppsAlwaysNameTheOwnApplication) {
  CoreSessionHandler handler(open(), io.get_executor());
  EXPECT_EQ(handler.holder_apps(), std::vector<AppId>{AppId::tavo});
  ASSERT_TRUE(share::write_public_key(shared(), AppId::pelu, filled_key(1)));
  ASSERT_TRUE(share::write_public_key(shared(), AppId::ranvo, filled_key(2)));
  EXPECT_EQ(handler.holder_apps(), (std::vector<AppId>{AppId::ranvo, AppId::pelu, AppId::tavo}));
  ASSERT_TRUE(share::write_port(shared(), AppId::pelu, 4100));
  EXPECT_EQ(handler.app_ports(), (std::vector<std::pair<AppId, std::uint16_t>>{{AppId::pelu, 4100}}));
}

TEST_F(HandlerTest, ClaimsNeedTheSwitchWhileTheGateIsOnAndRunOneAtATime) {
  const PairingId pairing = *pairing_id_from_hex("00112233445566778899aabbccddeeff");
  CoreSessionHandler gated(open(), io.get_executor());
  EXPECT_FALSE(gated.begin_claim(pairing));
  std::ofstream(shared() / "enabled") << "on\n";
  EXPECT_TRUE(gated.begin_claim(pairing));
  EXPECT_FALSE(gated.begin_claim(pairing));
  gated.end_claim(pairing);
  EXPECT_TRUE(gated.begin_claim(pairing));

  fs::remove(shared() / "enabled");
  CoreSessionHandler open_gate(open(false), io.get_executor());
  EXPECT_TRUE(open_gate.begin_claim(pairing));

  const wire::ItemId item = entry_item(1).item_id;
  open_gate.end_item(item);
  EXPECT_TRUE(open_gate.begin_item(item));
  EXPECT_FALSE(open_gate.begin_item(item));
  open_gate.end_item(item);
  EXPECT_TRUE(open_gate.begin_item(item));
}

TEST_F(HandlerTest, StoringChecksThePairingThenTheKindThenImports) {
  const std::string id = "00112233445566778899aabbccddeeff";
  const PairingId pairing = *pairing_id_from_hex(id);
  CoreSessionHandler handler(open(), io.get_executor());

  auto gone = handler.store_item(pairing, entry_item(1), dir.path() / "staged");
  EXPECT_EQ(std::get<desktop::StoreOutcome::Rejected>(gone.value).reason, "rejected.gone");
  add_pairing(id);
  auto receipt = handler.store_item(pairing, entry_item(1, wire::ItemKind::receipt), dir.path() / "staged");
  EXPECT_EQ(std::get<desktop::StoreOutcome::Rejected>(receipt.value).reason, "rejected.notAccepted");
  EXPECT_EQ(host->imports, 0);

  host->answer = {desktop::StoreOutcome::Later{wire::LaterCode::not_ready}};
  auto later = handler.store_item(pairing, entry_item(1), dir.path() / "staged");
  EXPECT_EQ(std::get<desktop::StoreOutcome::Later>(later.value).code, wire::LaterCode::not_ready);
  EXPECT_FALSE(handler.received_at(entry_item(1).item_id));

  host->answer = {desktop::StoreOutcome::Stored{}};
  auto stored = handler.store_item(pairing, entry_item(1), dir.path() / "staged");
  EXPECT_TRUE(std::holds_alternative<desktop::StoreOutcome::Stored>(stored.value));
  EXPECT_TRUE(handler.received_at(entry_item(1).item_id));
  EXPECT_EQ(host->imports, 2);
}

TEST_F(HandlerTest, AReceivedListThatCannotBeSavedStillAnswersStored) {
  const std::string id = "00112233445566778899aabbccddeeff";
  CoreSessionHandler handler(open(), io.get_executor());
  add_pairing(id);
  fs::create_directories(dir.path() / "own" / "pairings.json" / "blocked");
  tavo_core::log::Capture capture;
  auto stored = handler.store_item(*pairing_id_from_hex(id), entry_item(2), dir.path() / "staged");
  EXPECT_TRUE(std::holds_alternative<desktop::StoreOutcome::Stored>(stored.value));
  EXPECT_TRUE(handler.received_at(entry_item(2).item_id));
  int warnings = 0;
  for (const auto& record : capture.records()) {
    if (record.message.starts_with("zarvo remote: received list not saved: ")) ++warnings;
  }
  EXPECT_EQ(warnings, 1);
}

TEST_F(HandlerTest, ARevokeFromThePhoneNotifiesOnlyWhenItWorked) {
  const std::string id = "00112233445566778899aabbccddeeff";
  CoreSessionHandler handler(open(), io.get_executor());
  auto unknown = handler.revoke_from_phone(*pairing_id_from_hex(id));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Diese Kopplung gibt es nicht mehr.");
  EXPECT_EQ(notified, 0);
  add_pairing(id);
  EXPECT_TRUE(handler.revoke_from_phone(*pairing_id_from_hex(id)));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(handler.catalog_for(PairingId{}, 3)->bytes, "catalog");
  EXPECT_EQ(handler.catalog_for(*pairing_id_from_hex(id), 3)->generated_at, 3);
}

}  // namespace
}  // namespace zarvo_remote::companion
