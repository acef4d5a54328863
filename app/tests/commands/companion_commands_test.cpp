// The companion commands through the dispatcher, over a real store, a real companion folder and
// suite folder, the real listener on this machine, and a credential store in memory that a test
// may make fail or use to switch the companion off in the middle of a pairing.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <mutex>
#include <regex>

#include "command_dispatch_fixture.hpp"
#include "keyring_support.hpp"
#include "tavo_app/orchestrator/remote_entries.hpp"
#include "tavo_app/orchestrator/start.hpp"
#include "tavo_app/services/companion_key_store.hpp"
#include "tavo_app/services/companion_service.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/wait_until.hpp"
#include "zarvo_remote/companion/switch.hpp"

namespace tavo_app::testing {
namespace {

namespace fs = std::filesystem;
namespace sc = services::companion;
using nlohmann::ordered_json;

constexpr char kSwitchedOff[] = "Zarvo Remote ist auf diesem Rechner ausgeschaltet.";
constexpr char kUnreadable[] = "Die Kopplungen von Zarvo Remote konnten nicht gelesen werden.";
constexpr char kPairingFailed[] =
    "Der QR-Code konnte nicht erstellt werden. Ist der Schlüsselspeicher des Systems entsperrt?";

// Keys in memory; every write fails while `failing`, and `on_set` hears of each write first.
class ScriptedKeyStore final : public zarvo_remote::companion::KeyStore {
 public:
  tavo_core::Result<std::optional<std::string>, std::string> get(const std::string& entry) override {
    std::lock_guard lock(mutex);
    if (failing) return tavo_core::err(std::string("the keyring is locked"));
    auto found = values.find(entry);
    if (found == values.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
  }
  tavo_core::Result<void, std::string> set(const std::string& entry, const std::string& value) override {
    if (on_set) on_set(entry);
    std::lock_guard lock(mutex);
    if (failing) return tavo_core::err(std::string("the keyring is locked"));
    values[entry] = value;
    return tavo_core::ok;
  }
  tavo_core::Result<void, std::string> remove(const std::string& entry) override {
    std::lock_guard lock(mutex);
    values.erase(entry);
    return tavo_core::ok;
  }
  std::size_t count_ending(const std::string& suffix) {
    std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (const auto& [entry, value] : values) n += entry.ends_with(suffix) ? 1 : 0;
    return n;
  }

  std::mutex mutex;
  std::map<std::string, std::string> values;
  bool failing = false;
  std::function<void(const std::string&)> on_set;
};

class CompanionCommandsTest : public CommandDispatch {
 protected:
  void TearDown() override {
    if (const auto* service = state->services().companion->get(); service && *service) sc::shutdown(**service, *runtime);
    CommandDispatch::TearDown();
  }

  fs::path container() const { return dir.path() / "suite"; }
  fs::path shared() const { return container() / "remote"; }
  fs::path own() const { return paths.data_dir / "companion"; }
  void switch_on() { ASSERT_TRUE(zarvo_remote::companion::set_enabled(shared(), true)); }
  void switch_off() { ASSERT_TRUE(zarvo_remote::companion::set_enabled(shared(), false)); }

  // The service the start makes, over the test's key store.
  void make_service() { make_service(keys); }
  void make_service(std::shared_ptr<zarvo_remote::companion::KeyStore> key_store) {
    const std::weak_ptr<const state::AppState> weak = state;
    state->services().companion->set(sc::create_service(sc::ServiceParts{
        .companion_folder = own(),
        .shared_folder = shared(),
        .key_store = std::move(key_store),
        .store = [weak]() -> const tavo_storage::Store* {
          const auto alive = weak.lock();
          return alive ? &alive->store() : nullptr;
        },
        .importer = orchestrator::remote_entry_importer(weak),
        .notify = [] {},
    }));
  }

  ordered_json shared_file() {
    std::ifstream in(shared() / "pairings.json");
    return ordered_json::parse(in, nullptr, false);
  }
  std::int64_t now() const { return tavo_core::Instant::now().unix_seconds(); }

  std::shared_ptr<ScriptedKeyStore> keys = std::make_shared<ScriptedKeyStore>();
};

TEST_F(CompanionCommandsTest, TheStatusBeforeAnyPairingShowsTheSwitchAndNoListener) {
  make_service();
  switch_on();
  ok("companion_status");
  EXPECT_EQ(last_text, R"({"enabled":true,"listening":false,"port":null,"error":null,"pairings":[],"receivedThisSession":0})");
  EXPECT_TRUE(fs::is_directory(own() / "staging"));
  switch_off();
  ok("companion_status");
  EXPECT_EQ(last_text, R"({"enabled":false,"listening":false,"port":null,"error":null,"pairings":[],"receivedThisSession":0})");
}

TEST_F(CompanionCommandsTest, SwitchedOffPairingAndRevokingAreRefusedWithoutATraceOrALogLine) {
  make_service();
  tavo_core::log::Capture log;
  EXPECT_EQ(refused("companion_start_pairing"), kSwitchedOff);
  EXPECT_EQ(refused("companion_revoke", {{"id", std::string(32, 'a')}}), kSwitchedOff);
  EXPECT_EQ(keys->count_ending("-qr"), 0u);
  EXPECT_FALSE(fs::exists(shared() / "pairings.json") && !shared_file()["pairings"].empty());
  EXPECT_EQ(line_of(log, "pairing failed"), -1);
}

TEST_F(CompanionCommandsTest, APairingIsOfferedForTenMinutesWithItsQrCodeAndTheListenerStarts) {
  make_service();
  switch_on();
  const std::int64_t before = now();
  const auto offer = ok("companion_start_pairing");
  const std::int64_t after = now();
  const std::string id = offer["id"].get<std::string>();
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  EXPECT_GE(offer["expiresAt"].get<std::int64_t>(), before + 600);
  EXPECT_LE(offer["expiresAt"].get<std::int64_t>(), after + 600);
  EXPECT_NE(offer["qrSvg"].get<std::string>().find("<svg"), std::string::npos);
  EXPECT_EQ(std::vector<std::string>({"id", "qrSvg", "expiresAt"}),
            (std::vector<std::string>{offer.begin().key(), std::next(offer.begin()).key(), std::prev(offer.end()).key()}));
  EXPECT_EQ(keys->count_ending(id + "-qr"), 1u);

  const auto file = shared_file();
  ASSERT_EQ(file["pairings"].size(), 1u);
  EXPECT_EQ(file["pairings"][0]["id"], id);
  EXPECT_EQ(file["pairings"][0]["originApp"], "tavo");
  EXPECT_TRUE(file["pairings"][0]["deviceName"].is_null());

  const auto status = ok("companion_status");
  EXPECT_TRUE(status["listening"].get<bool>());
  ASSERT_TRUE(status["port"].is_number());
  EXPECT_TRUE(fs::exists(shared() / "apps" / "tavo.port"));
  ASSERT_EQ(status["pairings"].size(), 1u);
  EXPECT_EQ(status["pairings"][0]["id"], id);
  EXPECT_EQ(status["pairings"][0]["state"], "waiting");
  EXPECT_EQ(status["pairings"][0]["claimCode"], nullptr);

  // A second offer is one of its own.
  const auto second = ok("companion_start_pairing");
  EXPECT_NE(second["id"], offer["id"]);
  EXPECT_EQ(shared_file()["pairings"].size(), 2u);

  // At quit the listener stops and its port file goes.
  sc::shutdown(**state->services().companion->get(), *runtime);
  EXPECT_FALSE(fs::exists(shared() / "apps" / "tavo.port"));
  EXPECT_FALSE(ok("companion_status")["listening"].get<bool>());
}

TEST_F(CompanionCommandsTest, RevokingRemovesThePairingAndAnUnknownOneIsGone) {
  make_service();
  switch_on();
  const std::string id = ok("companion_start_pairing")["id"].get<std::string>();
  EXPECT_EQ(refused("companion_revoke", {{"id", std::string(32, 'b')}}), "Diese Kopplung gibt es nicht mehr.");
  const auto status = ok("companion_revoke", {{"id", id}});
  EXPECT_TRUE(status["pairings"].empty());
  // No pairing can open a session any more: the listener stopped.
  EXPECT_FALSE(status["listening"].get<bool>());
  const auto file = shared_file();
  EXPECT_TRUE(file["pairings"].empty());
  ASSERT_EQ(file["revoked"].size(), 1u);
  EXPECT_EQ(file["revoked"][0]["id"], id);
  EXPECT_EQ(keys->count_ending("-qr"), 0u);
}

TEST_F(CompanionCommandsTest, ALockedCredentialStoreRefusesTheQrCodeAndLeavesNoPendingPairing) {
  make_service();
  switch_on();
  ok("companion_status");  // opened while the store still answers
  keys->failing = true;
  tavo_core::log::Capture log;
  EXPECT_EQ(refused("companion_start_pairing"), kPairingFailed);
  EXPECT_GE(line_of(log, "zarvo remote: pairing failed: "), 0);
  keys->failing = false;
  EXPECT_TRUE(ok("companion_status")["pairings"].empty());
}

TEST_F(CompanionCommandsTest, SwitchedOffWhileThePairingIsStartedTheNewPairingGoesAgain) {
  make_service();
  switch_on();
  ok("companion_status");
  keys->on_set = [this](const std::string& entry) {
    if (entry.ends_with("-qr")) (void)zarvo_remote::companion::set_enabled(shared(), false);
  };
  tavo_core::log::Capture log;
  EXPECT_EQ(refused("companion_start_pairing"), kSwitchedOff);
  EXPECT_EQ(line_of(log, "pairing failed"), -1);
  const auto file = shared_file();
  EXPECT_TRUE(file["pairings"].empty());
  EXPECT_EQ(file["revoked"].size(), 1u);
  EXPECT_FALSE(fs::exists(shared() / "apps" / "tavo.port"));
}

TEST_F(CompanionCommandsTest, ACorruptLocalStateIsShownInTheStatusAndTheNextCommandOpensAgain) {
  make_service();
  switch_on();
  fs::create_directories(own());
  std::ofstream(own() / "pairings.json") << "{\"received\": [";
  tavo_core::log::Capture log;
  const auto status = ok("companion_status");
  EXPECT_EQ(last_text, std::string(R"({"enabled":true,"listening":false,"port":null,"error":")") + kUnreadable +
                           R"(","pairings":[],"receivedThisSession":0})");
  EXPECT_GE(line_of(log, "zarvo remote: companion state unreadable: pairings.json: "), 0);
  EXPECT_EQ(refused("companion_start_pairing"), kUnreadable);
  EXPECT_EQ(refused("companion_revoke", {{"id", std::string(32, 'a')}}), kUnreadable);

  fs::remove(own() / "pairings.json");
  EXPECT_TRUE(ok("companion_status")["error"].is_null());
}

TEST_F(CompanionCommandsTest, WithoutTheSuiteContainerEveryCommandAnswersWhy) {
  const std::string no_suite = state->translate_with_args("remote.noSuite");
  EXPECT_EQ(no_suite, "Zarvo Remote needs the shared zarvo folder, which is not available right now.");
  state->services().companion->set(sc::unavailable_service(no_suite));
  EXPECT_EQ(refused("companion_status"), no_suite);
  EXPECT_EQ(refused("companion_start_pairing"), no_suite);
  EXPECT_EQ(refused("companion_revoke", {{"id", std::string(32, 'a')}}), no_suite);
}

TEST_F(CompanionCommandsTest, TheServiceStartOpensTheCompanionInTheDataFolderAndTheSuiteContainer) {
  ScopedEnv suite("ZARVO_CONTAINER_DIR", container().string());
  switch_on();
  tavo_core::log::Capture log;
  orchestrator::start_services(state, false);
  EXPECT_EQ(line_of(log, "zarvo remote not started"), -1);
  const auto* service = state->services().companion->get();
  ASSERT_TRUE(service && *service);
  EXPECT_EQ((*service)->shared_folder, shared());
  // The start task: the core opens and its first pass publishes the public key.
  sc::spawn_start(*service, *runtime);
  EXPECT_TRUE(tavo_testing::wait_until([&] { return fs::exists(shared() / "apps" / "tavo.pub"); }));
  EXPECT_TRUE(fs::is_directory(own() / "staging"));
  EXPECT_TRUE(ok("companion_status")["enabled"].get<bool>());
}

// The same commands over the application's credential store in a real keyring.
class KeyringCompanionCommands : public CompanionCommandsTest {
 protected:
  void open(const char* marker_value) {
    const char* marker = std::getenv("TAVO_TEST_KEYRING");
    if (!marker || std::string_view(marker) != marker_value) GTEST_SKIP() << "needs the session bus of its CTest entry";
    make_service(sc::companion_key_store(sc::CompanionSecretStore(secrets::Secrets::with_credential_store().store)));
    switch_on();
  }
  static std::string keyring_key(const std::string& id, const std::string& label) {
    return secret_tool_lookup(sc::CompanionSecretStore::kService, "zarvo-remote-" + id + "-" + label);
  }
};

class SecretServiceKeyringCompanion : public KeyringCompanionCommands {
 protected:
  void SetUp() override {
    KeyringCompanionCommands::SetUp();
    open("running");
  }
};

TEST_F(SecretServiceKeyringCompanion, ThePairingsLinkKeyIsInTheKeyringUntilTheRevocation) {
  const std::string id = ok("companion_start_pairing")["id"].get<std::string>();
  EXPECT_EQ(keyring_key(id, "qr").size(), 43u);
  ok("companion_revoke", {{"id", id}});
  EXPECT_EQ(keyring_key(id, "qr"), "");
}

class SecretServiceLockedKeyringCompanion : public KeyringCompanionCommands {
 protected:
  void SetUp() override {
    KeyringCompanionCommands::SetUp();
    open("locked");
  }
  void TearDown() override {
    if (locked) {
      EXPECT_TRUE(unlock_keyring());
    }
    KeyringCompanionCommands::TearDown();
  }
  bool locked = false;
};

TEST_F(SecretServiceLockedKeyringCompanion, ALockedKeyringRefusesTheQrCodeAndLeavesNoPendingPairing) {
  ok("companion_status");
  ASSERT_TRUE(locked = lock_keyring());
  tavo_core::log::Capture log;
  EXPECT_EQ(refused("companion_start_pairing"), kPairingFailed);
  EXPECT_GE(line_of(log, "zarvo remote: pairing failed: "), 0);
  EXPECT_FALSE(fs::exists(shared() / "pairings.json") && !shared_file()["pairings"].empty());
}

class ProbeCompanionCommandsTest : public CommandDispatch {
 protected:
  void SetUp() override {
    CommandDispatch::SetUp();
    state::LoadOptions probe;
    probe.probe_build = true;
    state.reset();
    state = load(probe);
    shell->state = state;
  }
};

TEST_F(ProbeCompanionCommandsTest, TheProbeBuildHasNoCompanion) {
  orchestrator::start_services(state, false);
  EXPECT_FALSE(state->services().companion->get());
  const std::string unavailable = "Zarvo Remote is not available in this edition of Tavo.";
  EXPECT_EQ(refused("companion_status"), unavailable);
  EXPECT_EQ(refused("companion_start_pairing"), unavailable);
  EXPECT_EQ(refused("companion_revoke", {{"id", std::string(32, 'a')}}), unavailable);
}

}  // namespace
}  // namespace tavo_app::testing
