// Sessions against the test phone, an independent phone on dissononce's Noise
// (test-support/programs/test_phone.py), over a real connection on 127.0.0.1.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <thread>

#include "support/fake_session_handler.hpp"
#include "support/python_peer.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_remote/channel/channel.hpp"
#include "zarvo_remote/desktop/session.hpp"
#include "zarvo_remote/hex.hpp"

namespace zarvo_remote::desktop {
namespace {

using asio::ip::tcp;
using testing_handler::FakeHandler;

Key phone_key(std::uint8_t value) {
  Key key{};
  key.fill(value);
  return key;
}

class TestPhoneSession : public ::testing::Test {
 protected:
  TestPhoneSession() : inbox(std::move(ItemInbox::open(dir.path() / "staging").value())) {
    handler = std::make_shared<FakeHandler>(*inbox, io.get_executor());
  }
  void SetUp() override {
    if (!python_peer::dissononce_present()) GTEST_SKIP() << "python3-dissononce is not installed";
  }

  // Runs one session against the test phone with `key` and `steps`; the phone's lines come back.
  std::vector<nlohmann::json> serve(const Key& key, const std::string& steps) {
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    const std::string command = python_peer::python_script("test_phone.py") +
                                std::to_string(acceptor.local_endpoint().port()) + " " + hex_encode(key) + " " + steps;
    std::string output;
    std::thread phone([&] { output = python_peer::output_of(command); });
    tcp::socket stream = acceptor.accept();
    std::shared_ptr<CompanionSessionHandler> shared = handler;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> { result.emplace(co_await serve_connection(std::move(stream), shared)); },
        asio::detached);
    io.run();
    phone.join();
    std::vector<nlohmann::json> lines;
    std::size_t start = 0;
    while (start < output.size()) {
      const std::size_t end = std::min(output.find('\n', start), output.size());
      lines.push_back(nlohmann::json::parse(output.substr(start, end - start)));
      start = end + 1;
    }
    return lines;
  }

  tavo_testing::TempDir dir;
  std::unique_ptr<ItemInbox> inbox;
  asio::io_context io;
  std::shared_ptr<FakeHandler> handler;
  std::optional<tavo_core::Result<SessionReport, SessionError>> result;
};

TEST_F(TestPhoneSession, TheTestPhoneClaimsAPairingFetchesACatalogInTwoPartsAndSaysBye) {
  handler->pairings.push_back(HandshakePairing{PairingId{}, phone_key(1), handler->clock, {}, {}});
  handler->catalog = CatalogSnapshot{99, std::string(32'769, 'k')};
  const auto lines = serve(phone_key(1), "recv claim=Telefon recv key_stored catalog recv recv recv bye");
  ASSERT_EQ(lines.size(), 7U) << nlohmann::json(lines).dump();
  EXPECT_EQ(lines[0], nlohmann::json::parse(R"({"t":"reply","code":0})"));
  EXPECT_EQ(lines[2]["t"], "welcome");
  EXPECT_EQ(lines[2]["claim_required"], true);
  EXPECT_EQ(lines[2]["refused"], nullptr);
  EXPECT_EQ(lines[3]["t"], "new_key");
  EXPECT_EQ(lines[4], nlohmann::json::parse(R"({"t":"catalog","generated_at":99,"parts":2,"tail_len":0})"));
  EXPECT_EQ(lines[5], nlohmann::json::parse(R"({"t":"catalog_part","index":0,"tail_len":32768})"));
  EXPECT_EQ(lines[6], nlohmann::json::parse(R"({"t":"catalog_part","index":1,"tail_len":1})"));
  ASSERT_TRUE(result && *result) << (result ? result->error().text() : "no result");
  // Both sides show the same code, computed from dissononce's handshake hash on the phone.
  const auto hash = python_peer::from_hex(lines[1]["hex"].get<std::string>());
  noise::Bytes32 phone_hash{};
  std::copy_n(hash.begin(), phone_hash.size(), phone_hash.begin());
  EXPECT_EQ((*result)->claim_code, channel::verification_code(phone_hash));
  EXPECT_EQ(handler->claimed_device, "Telefon");
  EXPECT_TRUE((*result)->key_stored);
  EXPECT_TRUE((*result)->catalog_sent);
  EXPECT_EQ(handler->claims_ended.size(), 1U);
}

TEST_F(TestPhoneSession, AnEstablishedTestPhoneRevokesAndIsAnsweredWithBye) {
  handler->pairings.push_back(HandshakePairing{PairingId{}, phone_key(1), handler->clock, {}, phone_key(2)});
  const auto lines = serve(phone_key(2), "recv revoke recv recv");
  ASSERT_EQ(lines.size(), 5U) << nlohmann::json(lines).dump();
  EXPECT_EQ(lines[2]["claim_required"], false);
  EXPECT_EQ(lines[3], nlohmann::json::parse(R"({"t":"bye","tail_len":0})"));
  EXPECT_EQ(lines[4], nlohmann::json::parse(R"({"t":"closed"})"));
  ASSERT_TRUE(result && *result) << (result ? result->error().text() : "no result");
  EXPECT_EQ(handler->revoked.size(), 1U);
}

TEST_F(TestPhoneSession, ATestPhoneWithAnUnknownKeyGetsOne) {
  handler->pairings.push_back(HandshakePairing{PairingId{}, phone_key(1), handler->clock, {}, phone_key(2)});
  const auto lines = serve(phone_key(3), "");
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0], nlohmann::json::parse(R"({"t":"reply","code":1})"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->error().text(), "pairing not known to the other side");
}

}  // namespace
}  // namespace zarvo_remote::desktop
