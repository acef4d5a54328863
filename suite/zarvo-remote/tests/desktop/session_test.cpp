#include "zarvo_remote/desktop/session.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "support/fake_session_handler.hpp"
#include "support/loopback_channel.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_remote/channel/channel.hpp"
#include "zarvo_remote/desktop/key_hint.hpp"
#include "zarvo_remote/labels.hpp"
#include "zarvo_remote/wire/encode_message.hpp"

namespace zarvo_remote::desktop {
namespace {

using channel::Received;
using channel::testing_channel::Loopback;
using channel::testing_channel::phone_initiator;
using channel::testing_channel::read_frame_blocking;
using channel::testing_channel::write_frame_blocking;
using testing_handler::FakeHandler;
using wire::Msg;
namespace msg = wire::msg;

Key key_of(std::uint8_t value) {
  Key key{};
  key.fill(value);
  key[0] = 0x5A;
  return key;
}

PairingId pairing_of(std::uint8_t value) {
  PairingId id;
  id.bytes[15] = value;
  return id;
}

// The phone's side, driven with blocking calls on its own thread: our Noise initiator with the
// phone's prologue and the hello the desktop expects.
struct Phone {
  explicit Phone(asio::ip::tcp::socket& s) : socket(s) {}

  void write_frame(std::span<const std::uint8_t> body) { write_frame_blocking(socket, body); }
  std::vector<std::uint8_t> read_frame() { return read_frame_blocking(socket); }
  // True when the desktop closed the connection without sending more.
  bool sees_close() {
    std::uint8_t byte = 0;
    std::error_code error;
    const std::size_t n = asio::read(socket, asio::buffer(&byte, 1), error);
    return n == 0 && error == asio::error::eof;
  }
  // Sends the hello for `key` and reads the desktop's reply; true once the channel is up.
  bool connect(const Key& key) {
    Salt salt{};
    for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(0xA0 + i);
    const auto mac = pairing_hint(key, salt);
    std::vector<std::uint8_t> prologue(labels::kPrologue.begin(), labels::kPrologue.end());
    prologue.insert(prologue.end(), salt.begin(), salt.end());
    prologue.insert(prologue.end(), mac.begin(), mac.begin() + 16);
    auto initiator = phone_initiator(key, prologue);
    std::vector<std::uint8_t> hello{'Z', 'R', 'R', '1'};
    hello.insert(hello.end(), salt.begin(), salt.end());
    hello.insert(hello.end(), mac.begin(), mac.begin() + 16);
    const auto first = initiator->write_message({});
    hello.insert(hello.end(), first->begin(), first->end());
    write_frame(hello);
    this->hello = hello;
    reply = read_frame();
    if (reply.empty() || reply[0] != 0x00) return false;
    if (!initiator->read_message(std::span(reply).subspan(1))) return false;
    hash = initiator->handshake_hash();
    auto [to_desktop, to_phone] = initiator->split();
    send = std::move(to_desktop);
    receive = std::move(to_phone);
    return true;
  }
  void sends(const Msg& message, std::span<const std::uint8_t> tail = {}) {
    write_frame(*send.encrypt_with_ad({}, wire::encode_message(message, tail)));
  }
  Received receives() { return std::move(channel::decode_message(*receive.decrypt_with_ad({}, read_frame())).value()); }
  msg::Welcome welcome() { return std::get<msg::Welcome>(receives().message.value); }

  asio::ip::tcp::socket& socket;
  std::vector<std::uint8_t> hello;  // the last hello sent
  std::vector<std::uint8_t> reply;
  noise::CipherState send;
  noise::CipherState receive;
  noise::Bytes32 hash{};
};

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : inbox(std::move(ItemInbox::open(dir.path() / "staging").value())) {
    handler = std::make_shared<FakeHandler>(*inbox, pair.io.get_executor());
  }

  // Serves the desktop's end while `phone` plays the phone on its own thread.
  tavo_core::Result<SessionReport, SessionError> serve(const std::function<void(Phone&)>& phone) {
    std::thread peer([&] {
      Phone p(pair.phone);
      phone(p);
    });
    std::shared_ptr<CompanionSessionHandler> shared = handler;
    auto result = pair.run(serve_connection(std::move(pair.desktop), shared));
    peer.join();
    return result;
  }
  HandshakePairing& add_pairing(std::uint8_t id, const Key& qr, std::optional<Key> pending = {},
                                std::optional<Key> key = {}) {
    handler->pairings.push_back(HandshakePairing{pairing_of(id), qr, handler->clock + 600, pending, key});
    return handler->pairings.back();
  }

  tavo_testing::TempDir dir;
  std::unique_ptr<ItemInbox> inbox;
  Loopback pair;
  std::shared_ptr<FakeHandler> handler;
};

std::string error_text(const tavo_core::Result<SessionReport, SessionError>& result) {
  EXPECT_FALSE(result);
  return result ? std::string() : result.error().text();
}

TEST_F(SessionTest, AnEmptyPairingListAnswersTheHelloWithOneAndEnds) {
  std::vector<std::uint8_t> reply;
  const auto result = serve([&](Phone& phone) {
    EXPECT_FALSE(phone.connect(key_of(1)));
    reply = phone.reply;
    EXPECT_TRUE(phone.sees_close());
  });
  EXPECT_EQ(reply, std::vector<std::uint8_t>{0x01});
  EXPECT_EQ(error_text(result), "pairing not known to the other side");
}

TEST_F(SessionTest, AHelloOfThirtyFiveBytesIsNotAHello) {
  add_pairing(1, key_of(1));
  const auto result = serve([](Phone& phone) {
    std::vector<std::uint8_t> hello{'Z', 'R', 'R', '1'};
    hello.resize(35, 0);
    phone.write_frame(hello);
    EXPECT_TRUE(phone.sees_close());
  });
  EXPECT_EQ(error_text(result), "protocol violation: not a Zarvo Remote hello");
}

TEST_F(SessionTest, KeysNotAvailableEndAtOnceWithoutReadingOrWriting) {
  handler->keys_ready = false;
  const auto result = serve([](Phone& phone) { EXPECT_TRUE(phone.sees_close()); });
  EXPECT_EQ(error_text(result), "local storage: keys not available");
}

TEST_F(SessionTest, AnEstablishedPhoneIsWelcomedAndByeAsFirstRequestEndsNormally) {
  add_pairing(1, key_of(1), {}, key_of(2));
  handler->clock = 1'765'432'100;
  msg::Welcome welcome;
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(2)));
    welcome = phone.welcome();
    phone.sends(Msg{msg::Bye{}});
    EXPECT_TRUE(phone.sees_close());
  });
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_FALSE(welcome.claim_required);
  EXPECT_FALSE(welcome.refused);
  EXPECT_EQ(welcome.desktop_name, "Desk");
  EXPECT_EQ(welcome.desktop_time, 1'765'432'100);
  EXPECT_EQ(welcome.apps, std::vector<wire::AppId>{wire::AppId::tavo});
  EXPECT_EQ(result->pairing_id, pairing_of(1));
  EXPECT_FALSE(result->key_stored);
  EXPECT_TRUE(handler->confirmed.empty());
}

TEST_F(SessionTest, APhoneClosingRightAfterTheWelcomeEndsNormallyWithOnlyThePairing) {
  add_pairing(1, key_of(1), {}, key_of(2));
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(2)));
    (void)phone.welcome();
    phone.socket.close();
  });
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->pairing_id, pairing_of(1));
  EXPECT_TRUE(result->delivered.empty());
  EXPECT_FALSE(result->catalog_sent);
  EXPECT_FALSE(result->claim_code);
}

TEST_F(SessionTest, ALinkKeyClaimsThePairingAndTheNewKeyServesTheRequestsThatFollow) {
  add_pairing(1, key_of(1));
  handler->catalog = CatalogSnapshot{77, std::string(32'769, 'c')};
  msg::Welcome welcome;
  std::string handed;
  noise::Bytes32 hash{};
  std::vector<Received> catalog;
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(1)));
    hash = phone.hash;
    welcome = phone.welcome();
    phone.sends(Msg{msg::Claim{"Annas Telefon"}});
    handed = std::get<msg::NewKey>(phone.receives().message.value).key;
    phone.sends(Msg{msg::KeyStored{}});
    phone.sends(Msg{msg::CatalogRequest{5}});
    for (int i = 0; i < 3; ++i) catalog.push_back(phone.receives());
    phone.sends(Msg{msg::Bye{}});
  });
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_TRUE(welcome.claim_required);
  EXPECT_FALSE(welcome.refused);
  EXPECT_EQ(handed.size(), 43U);
  EXPECT_EQ(handed.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
  EXPECT_EQ(handler->claimed_device, "Annas Telefon");
  EXPECT_EQ(handler->claimed_code, channel::verification_code(hash));
  EXPECT_EQ(handler->confirmed, std::vector<Key>{handler->claimed_key});
  EXPECT_EQ(result->claim_code, channel::verification_code(hash));
  EXPECT_TRUE(result->key_stored);
  EXPECT_EQ(handler->claims_begun, std::vector<PairingId>{pairing_of(1)});
  EXPECT_EQ(handler->claims_ended, std::vector<PairingId>{pairing_of(1)});
  EXPECT_EQ(handler->catalog_have, std::optional<std::optional<std::int64_t>>(5));
  ASSERT_EQ(catalog.size(), 3U);
  EXPECT_EQ(catalog[0].message, (Msg{msg::Catalog{77, 2}}));
  EXPECT_EQ(catalog[1].message, (Msg{msg::CatalogPart{0}}));
  EXPECT_EQ(catalog[1].tail.size(), 32'768U);
  EXPECT_EQ(catalog[2].message, (Msg{msg::CatalogPart{1}}));
  EXPECT_EQ(catalog[2].tail, std::vector<std::uint8_t>{'c'});
  EXPECT_TRUE(result->catalog_sent);
}

TEST_F(SessionTest, TheNewKeyIsTheStoredKeyInUrlSafeBase64WithoutPadding) {
  add_pairing(1, key_of(1));
  std::string handed;
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(1)));
    (void)phone.welcome();
    phone.sends(Msg{msg::Claim{"P"}});
    handed = std::get<msg::NewKey>(phone.receives().message.value).key;
    phone.sends(Msg{msg::KeyStored{}});
    phone.sends(Msg{msg::Bye{}});
  });
  ASSERT_TRUE(result) << result.error().text();
  // Decode the 43 characters back into 32 bytes.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::vector<std::uint8_t> decoded;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : handed) {
    buffer = (buffer << 6) | static_cast<std::uint32_t>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      decoded.push_back(static_cast<std::uint8_t>(buffer >> bits));
    }
  }
  EXPECT_EQ(decoded, std::vector<std::uint8_t>(handler->claimed_key.begin(), handler->claimed_key.end()));
}

TEST_F(SessionTest, ByeInsteadOfKeyStoredIsAViolationAndTheClaimMarkIsStillEnded) {
  add_pairing(1, key_of(1));
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(1)));
    (void)phone.welcome();
    phone.sends(Msg{msg::Claim{"P"}});
    (void)phone.receives();
    phone.sends(Msg{msg::Bye{}});
  });
  EXPECT_EQ(error_text(result), "protocol violation: expected key stored, got bye");
  EXPECT_EQ(handler->claims_ended, std::vector<PairingId>{pairing_of(1)});
  EXPECT_TRUE(handler->confirmed.empty());
}

TEST_F(SessionTest, AnythingButClaimAfterTheClaimWelcomeIsAViolation) {
  add_pairing(1, key_of(1));
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(1)));
    (void)phone.welcome();
    phone.sends(Msg{msg::Bye{}});
  });
  EXPECT_EQ(error_text(result), "protocol violation: expected claim");
  EXPECT_EQ(handler->claims_ended.size(), 1U);
}

TEST_F(SessionTest, APhoneClosingDuringTheClaimEndsWithConnectionClosed) {
  add_pairing(1, key_of(1));
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(1)));
    (void)phone.welcome();
    phone.socket.close();
  });
  EXPECT_EQ(error_text(result), "connection closed");
  EXPECT_EQ(handler->claims_ended.size(), 1U);
}

TEST_F(SessionTest, AFailedClaimStorageEndsWithItsTextAndEndsTheMark) {
  add_pairing(1, key_of(1));
  handler->claim_error = "the key store is locked";
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(1)));
    (void)phone.welcome();
    phone.sends(Msg{msg::Claim{"P"}});
    EXPECT_TRUE(phone.sees_close());
  });
  EXPECT_EQ(error_text(result), "local storage: the key store is locked");
  EXPECT_EQ(handler->claims_ended.size(), 1U);
}

TEST_F(SessionTest, ALinkKeyOfAClaimedPairingIsRefusedAsAlreadyClaimed) {
  add_pairing(1, key_of(1), {}, key_of(2));
  msg::Welcome welcome;
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(1)));
    welcome = phone.welcome();
    EXPECT_TRUE(phone.sees_close());
  });
  EXPECT_TRUE(welcome.claim_required);
  EXPECT_EQ(welcome.refused, wire::RefusalReason::already_claimed);
  EXPECT_EQ(error_text(result), "refused by the desktop: AlreadyClaimed");
  EXPECT_TRUE(handler->claims_begun.empty());
}

TEST_F(SessionTest, ALinkExpiringThisSecondIsAdmittedAndOneSecondLaterRefused) {
  add_pairing(1, key_of(1)).expires_at = handler->clock;
  msg::Welcome admitted;
  (void)serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(1)));
    admitted = phone.welcome();
    phone.socket.close();
  });
  EXPECT_FALSE(admitted.refused);

  Loopback second;
  handler = std::make_shared<FakeHandler>(*inbox, second.io.get_executor());
  add_pairing(1, key_of(1)).expires_at = handler->clock - 1;
  msg::Welcome refused;
  std::thread peer([&] {
    Phone phone(second.phone);
    ASSERT_TRUE(phone.connect(key_of(1)));
    refused = phone.welcome();
  });
  std::shared_ptr<CompanionSessionHandler> shared = handler;
  auto result = second.run(serve_connection(std::move(second.desktop), shared));
  peer.join();
  EXPECT_EQ(refused.refused, wire::RefusalReason::qr_expired);
  EXPECT_EQ(error_text(result), "refused by the desktop: QrExpired");
}

TEST_F(SessionTest, AClaimRunningElsewhereRefusesTheLinkKeyAsBusy) {
  add_pairing(1, key_of(1));
  handler->claim_busy = true;
  msg::Welcome welcome;
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(1)));
    welcome = phone.welcome();
  });
  EXPECT_EQ(welcome.refused, wire::RefusalReason::busy);
  EXPECT_EQ(error_text(result), "refused by the desktop: Busy");
  EXPECT_TRUE(handler->claims_ended.empty());
}

TEST_F(SessionTest, ThePendingKeyIsConfirmedOnceBeforeTheFirstRequest) {
  add_pairing(1, key_of(1), key_of(3));
  std::vector<Msg> answers;
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(3)));
    EXPECT_FALSE(phone.welcome().claim_required);
    phone.sends(Msg{msg::CatalogRequest{}});
    answers.push_back(phone.receives().message);
    phone.sends(Msg{msg::CatalogRequest{}});
    answers.push_back(phone.receives().message);
    phone.sends(Msg{msg::Bye{}});
  });
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(handler->confirmed, std::vector<Key>{key_of(3)});
  EXPECT_TRUE(result->key_stored);
  EXPECT_FALSE(result->catalog_sent);
  EXPECT_EQ(answers, (std::vector<Msg>{Msg{msg::CatalogUnchanged{}}, Msg{msg::CatalogUnchanged{}}}));
}

TEST_F(SessionTest, AKeyBeforeAPendingKeyBeforeALinkKeyAndEarlierPairingsFirst) {
  // Pairing 1's link key equals pairing 2's confirmed key: pairing 1 comes first in the list.
  add_pairing(1, key_of(4));
  add_pairing(2, key_of(9), {}, key_of(4));
  msg::Welcome first;
  auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(4)));
    first = phone.welcome();
    phone.socket.close();
  });
  EXPECT_TRUE(first.claim_required);
  EXPECT_EQ(handler->claims_begun, std::vector<PairingId>{pairing_of(1)});

  // Within one pairing the confirmed key wins over the same pending and link keys.
  Loopback second;
  handler = std::make_shared<FakeHandler>(*inbox, second.io.get_executor());
  add_pairing(3, key_of(5), key_of(5), key_of(5));
  msg::Welcome welcome;
  std::thread peer([&] {
    Phone phone(second.phone);
    ASSERT_TRUE(phone.connect(key_of(5)));
    welcome = phone.welcome();
    phone.sends(Msg{msg::Bye{}});
  });
  std::shared_ptr<CompanionSessionHandler> shared = handler;
  result = second.run(serve_connection(std::move(second.desktop), shared));
  peer.join();
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_FALSE(welcome.claim_required);
  EXPECT_TRUE(handler->confirmed.empty());
  EXPECT_EQ(result->pairing_id, pairing_of(3));
}

TEST_F(SessionTest, ClaimFromAnEstablishedPhoneIsUnexpected) {
  add_pairing(1, key_of(1), {}, key_of(2));
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(2)));
    (void)phone.welcome();
    phone.sends(Msg{msg::Claim{"P"}});
  });
  EXPECT_EQ(error_text(result), "protocol violation: unexpected claim");
}

TEST_F(SessionTest, AnEmptyCatalogIsOnePartAndThirtyTwoKibibytesAreOnePart) {
  add_pairing(1, key_of(1), {}, key_of(2));
  handler->catalog = CatalogSnapshot{1, ""};
  std::vector<Received> got;
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(2)));
    (void)phone.welcome();
    phone.sends(Msg{msg::CatalogRequest{}});
    got.push_back(phone.receives());
    got.push_back(phone.receives());
    handler->catalog = CatalogSnapshot{2, std::string(32'768, 'x')};
    phone.sends(Msg{msg::CatalogRequest{1}});
    got.push_back(phone.receives());
    got.push_back(phone.receives());
    phone.sends(Msg{msg::Bye{}});
  });
  ASSERT_TRUE(result) << result.error().text();
  ASSERT_EQ(got.size(), 4U);
  EXPECT_EQ(got[0].message, (Msg{msg::Catalog{1, 1}}));
  EXPECT_EQ(got[1].message, (Msg{msg::CatalogPart{0}}));
  EXPECT_TRUE(got[1].tail.empty());
  EXPECT_EQ(got[2].message, (Msg{msg::Catalog{2, 1}}));
  EXPECT_EQ(got[3].tail.size(), 32'768U);
  EXPECT_TRUE(result->catalog_sent);
}

TEST_F(SessionTest, ARevokeIsAnsweredWithByeAndAFailedOneEndsWithItsText) {
  add_pairing(1, key_of(1), {}, key_of(2));
  std::optional<Msg> answer;
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(2)));
    (void)phone.welcome();
    phone.sends(Msg{msg::Revoke{}});
    answer = phone.receives().message;
  });
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(answer, Msg{msg::Bye{}});
  EXPECT_EQ(handler->revoked, std::vector<PairingId>{pairing_of(1)});

  Loopback second;
  handler = std::make_shared<FakeHandler>(*inbox, second.io.get_executor());
  add_pairing(1, key_of(1), {}, key_of(2));
  handler->revoke_error = "the shared file is read-only";
  std::thread peer([&] {
    Phone phone(second.phone);
    ASSERT_TRUE(phone.connect(key_of(2)));
    (void)phone.welcome();
    phone.sends(Msg{msg::Revoke{}});
    EXPECT_TRUE(phone.sees_close());
  });
  std::shared_ptr<CompanionSessionHandler> shared = handler;
  auto failed = second.run(serve_connection(std::move(second.desktop), shared));
  peer.join();
  EXPECT_EQ(error_text(failed), "local storage: the shared file is read-only");
}

TEST_F(SessionTest, AFirstRequestLaterThanThreeSecondsTimesOut) {
  add_pairing(1, key_of(1), {}, key_of(2));
  std::chrono::steady_clock::duration waited{};
  const auto result = serve([&](Phone& phone) {
    ASSERT_TRUE(phone.connect(key_of(2)));
    (void)phone.welcome();
    // The phone holds its first request back; the desktop gives up after 3 seconds and closes.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(phone.sees_close());
    waited = std::chrono::steady_clock::now() - start;
  });
  EXPECT_EQ(error_text(result), "connection timed out");
  EXPECT_GE(waited, std::chrono::milliseconds(2900));
  EXPECT_LT(waited, std::chrono::milliseconds(3500));
}

TEST_F(SessionTest, ASessionAbortedDuringAClaimStillEndsTheClaimMarkWithoutAReport) {
  std::atomic<bool> welcomed{false};
  bool finished = false;
  {
    Loopback local;
    handler = std::make_shared<FakeHandler>(*inbox, local.io.get_executor());
    add_pairing(1, key_of(1));
    std::thread peer([&] {
      Phone phone(local.phone);
      ASSERT_TRUE(phone.connect(key_of(1)));
      (void)phone.welcome();
      welcomed = true;
    });
    std::shared_ptr<CompanionSessionHandler> shared = handler;
    asio::co_spawn(
        local.io,
        [&]() -> asio::awaitable<void> {
          auto result = co_await serve_connection(std::move(local.desktop), shared);
          finished = true;
        },
        asio::detached);
    while (!welcomed) local.io.run_one_for(std::chrono::milliseconds(10));
    peer.join();
    EXPECT_EQ(handler->claims_ended.size(), 0U);
    // The listener stops: the session waiting for `claim` is dropped with its executor.
    local.io.stop();
  }
  EXPECT_FALSE(finished);
  EXPECT_EQ(handler->claims_begun, std::vector<PairingId>{pairing_of(1)});
  EXPECT_EQ(handler->claims_ended, std::vector<PairingId>{pairing_of(1)});
}

TEST_F(SessionTest, AWrongKeyGetsOneAndAReplayedHelloEndsAtItsFirstFrameWithNothingStored) {
  add_pairing(1, key_of(1), {}, key_of(2));
  std::vector<std::uint8_t> reply;
  auto wrong = serve([&](Phone& phone) {
    EXPECT_FALSE(phone.connect(key_of(3)));
    reply = phone.reply;
  });
  EXPECT_EQ(reply, std::vector<std::uint8_t>{0x01});
  EXPECT_EQ(error_text(wrong), "pairing not known to the other side");

  // A phone's hello and the offer its keys encrypt, recorded and played on a new connection.
  std::vector<std::vector<std::uint8_t>> recorded;
  wire::ItemMeta meta;
  meta.item_id.bytes[15] = 9;
  meta.kind = wire::ItemKind::time_entry;
  meta.plain_len = 1;
  meta.sha256 = std::string(64, 'a');
  Loopback source;
  handler = std::make_shared<FakeHandler>(*inbox, source.io.get_executor());
  add_pairing(1, key_of(1), {}, key_of(2));
  std::thread recorder([&] {
    Phone phone(source.phone);
    ASSERT_TRUE(phone.connect(key_of(2)));
    recorded.push_back(phone.hello);
    (void)phone.welcome();
    recorded.push_back(*phone.send.encrypt_with_ad({}, wire::encode_message(Msg{msg::Offer{meta}}, {})));
    phone.socket.close();
  });
  std::shared_ptr<CompanionSessionHandler> shared = handler;
  (void)source.run(serve_connection(std::move(source.desktop), shared));
  recorder.join();

  Loopback replay;
  handler = std::make_shared<FakeHandler>(*inbox, replay.io.get_executor());
  add_pairing(1, key_of(1), {}, key_of(2));
  std::vector<std::uint8_t> replay_reply;
  std::thread attacker([&] {
    write_frame_blocking(replay.phone, recorded[0]);
    replay_reply = read_frame_blocking(replay.phone);
    write_frame_blocking(replay.phone, recorded[1]);
  });
  shared = handler;
  auto replayed = replay.run(serve_connection(std::move(replay.desktop), shared));
  attacker.join();
  ASSERT_FALSE(replay_reply.empty());
  EXPECT_EQ(replay_reply[0], 0x00);
  EXPECT_EQ(error_text(replayed), "secure connection failed");
  EXPECT_TRUE(handler->begun.empty());
  EXPECT_EQ(handler->store_calls, 0);
  EXPECT_TRUE(handler->confirmed.empty());
}

}  // namespace
}  // namespace zarvo_remote::desktop
