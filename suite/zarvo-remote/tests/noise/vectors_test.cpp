// The published Noise test vectors of Debian's golang-github-flynn-noise-dev, read as data: every
// handshake and transport ciphertext of the two patterns the companion uses, byte for byte, with
// the vectors' fixed ephemeral keys, our initiator against our responder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include "zarvo_remote/noise/handshake.hpp"
#include "support/python_peer.hpp"
#include "zarvo_remote/hex.hpp"

namespace zarvo_remote::noise {
namespace {

constexpr const char* kVectors = "/usr/share/gocode/src/github.com/flynn/noise/vectors.txt";

using Block = std::map<std::string, std::string>;

std::vector<Block> read_blocks() {
  std::vector<Block> blocks;
  std::ifstream in(kVectors);
  std::string line;
  Block block;
  while (std::getline(in, line)) {
    if (line.empty()) {
      if (!block.empty()) blocks.push_back(std::move(block));
      block.clear();
      continue;
    }
    const auto equals = line.find('=');
    if (equals != std::string::npos) block[line.substr(0, equals)] = line.substr(equals + 1);
  }
  if (!block.empty()) blocks.push_back(std::move(block));
  return blocks;
}

Bytes32 key_of(const std::string& text) {
  const Bytes bytes = python_peer::from_hex(text);
  Bytes32 key{};
  std::copy_n(bytes.begin(), key.size(), key.begin());
  return key;
}

std::optional<Pattern> pattern_of(const std::string& name) {
  if (name == "Noise_NNpsk0_25519_ChaChaPoly_SHA256") return Pattern::NNpsk0;
  if (name == "Noise_N_25519_ChaChaPoly_SHA256") return Pattern::N;
  return std::nullopt;
}

TEST(NoiseVectors, EveryCiphertextOfNNpsk0AndNMatches) {
  if (!std::ifstream(kVectors)) GTEST_SKIP() << kVectors << " is missing (Debian golang-github-flynn-noise-dev)";
  std::size_t checked = 0;
  for (const Block& block : read_blocks()) {
    const auto pattern = pattern_of(block.count("handshake") ? block.at("handshake") : "");
    if (!pattern) continue;
    SCOPED_TRACE(block.at("handshake") + (block.count("prologue") ? " prologue " + block.at("prologue") : ""));
    HandshakeSetup initiator;
    initiator.pattern = *pattern;
    initiator.initiator = true;
    HandshakeSetup responder;
    responder.pattern = *pattern;
    if (block.count("prologue")) initiator.prologue = responder.prologue = python_peer::from_hex(block.at("prologue"));
    if (block.count("preshared_key")) initiator.psk = responder.psk = key_of(block.at("preshared_key"));
    initiator.local_ephemeral = keypair_from_private(key_of(block.at("gen_init_ephemeral")));
    responder.local_ephemeral = keypair_from_private(key_of(block.at("gen_resp_ephemeral")));
    if (block.count("resp_static")) {
      responder.local_static = keypair_from_private(key_of(block.at("resp_static")));
      initiator.remote_static = responder.local_static->public_key;
    }
    auto init = HandshakeState::create(initiator);
    auto resp = HandshakeState::create(responder);
    ASSERT_TRUE(init && resp);

    std::optional<std::pair<CipherState, CipherState>> init_transport;
    std::optional<std::pair<CipherState, CipherState>> resp_transport;
    for (int i = 0; block.count("msg_" + std::to_string(i) + "_payload"); ++i) {
      const std::string prefix = "msg_" + std::to_string(i) + "_";
      const Bytes payload = python_peer::from_hex(block.at(prefix + "payload"));
      const std::string expected = block.at(prefix + "ciphertext");
      // Handshake messages take turns from the initiator on, and so do the transport messages
      // after them (the vectors send one-way patterns' transport both ways too).
      const int handshake_messages = *pattern == Pattern::N ? 1 : 2;
      const bool from_initiator = i < handshake_messages ? i % 2 == 0 : (i - handshake_messages) % 2 == 0;
      std::optional<Bytes> sent;
      std::optional<Bytes> received;
      if (!init->finished()) {
        HandshakeState& sender = from_initiator ? *init : *resp;
        HandshakeState& receiver = from_initiator ? *resp : *init;
        sent = sender.write_message(payload);
        ASSERT_TRUE(sent) << prefix;
        received = receiver.read_message(*sent);
        if (init->finished()) {
          EXPECT_EQ(hex_encode(init->handshake_hash()), hex_encode(resp->handshake_hash()));
          init_transport = init->split();
          resp_transport = resp->split();
        }
      } else {
        CipherState& send = from_initiator ? init_transport->first : resp_transport->second;
        CipherState& receive = from_initiator ? resp_transport->first : init_transport->second;
        sent = send.encrypt_with_ad({}, payload);
        ASSERT_TRUE(sent) << prefix;
        received = receive.decrypt_with_ad({}, *sent);
      }
      EXPECT_EQ(hex_encode(*sent), expected) << prefix;
      ASSERT_TRUE(received) << prefix;
      EXPECT_EQ(*received, payload) << prefix;
      ++checked;
    }
  }
  // Four entries of each pattern: 4 x 4 messages of NNpsk0 and 4 x 3 of N.
  EXPECT_EQ(checked, 28U);
}

TEST(NoiseHandshake, RefusesAChangedMessageAndAWrongKey) {
  HandshakeSetup initiator;
    initiator.pattern = Pattern::NNpsk0;
    initiator.initiator = true;
  HandshakeSetup responder;
    responder.pattern = Pattern::NNpsk0;
    responder.initiator = false;
  initiator.psk = Bytes32{1};
  responder.psk = Bytes32{2};
  auto init = HandshakeState::create(initiator);
  auto resp = HandshakeState::create(responder);
  auto first = init->write_message({});
  ASSERT_TRUE(first);
  EXPECT_FALSE(resp->read_message(*first));

  responder.psk = Bytes32{1};
  auto again = HandshakeState::create(responder);
  Bytes changed = *first;
  changed.back() ^= 0x01;
  EXPECT_FALSE(again->read_message(changed));
  EXPECT_FALSE(HandshakeState::create(HandshakeSetup{}));
}

}  // namespace
}  // namespace zarvo_remote::noise
