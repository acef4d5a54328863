// Our responder and initiator against an independent Noise (Debian python3-dissononce) with the
// same keys: the same handshake messages, the same handshake hash, so the same verification code.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/python_peer.hpp"
#include "zarvo_remote/channel/channel.hpp"
#include "zarvo_remote/hex.hpp"

namespace zarvo_remote::channel {
namespace {

TEST(Dissononce, AgreesOnTheHandshakeHashAndTheVerificationCode) {
  using namespace zarvo_remote::python_peer;
  if (!dissononce_present()) GTEST_SKIP() << "Debian python3-dissononce is missing";
  noise::Bytes32 psk{};
  psk.fill(0x07);
  std::vector<std::uint8_t> prologue(47, 0x42);
  noise::Bytes32 init_e{};
  init_e.fill(0x20);
  noise::Bytes32 resp_e{};
  resp_e.fill(0x41);

  noise::HandshakeSetup phone;
  phone.pattern = noise::Pattern::NNpsk0;
  phone.initiator = true;
  phone.prologue = prologue;
  phone.psk = psk;
  phone.local_ephemeral = noise::keypair_from_private(init_e);
  auto initiator = noise::HandshakeState::create(phone);
  auto built = build_responder(psk, prologue);
  ASSERT_TRUE(initiator && built);
  noise::HandshakeState responder = std::move(built).value();
  // The responder's ephemeral key is fixed here only to compare bytes.
  noise::HandshakeSetup desktop;
  desktop.pattern = noise::Pattern::NNpsk0;
  desktop.prologue = prologue;
  desktop.psk = psk;
  desktop.local_ephemeral = noise::keypair_from_private(resp_e);
  auto fixed = noise::HandshakeState::create(desktop);
  auto first = initiator->write_message({});
  ASSERT_TRUE(fixed->read_message(*first));
  auto second = fixed->write_message({});
  ASSERT_TRUE(initiator->read_message(*second));
  EXPECT_TRUE(responder.read_message(*first));

  std::istringstream lines(output_of(python_script("noise_hash.py") + hex_encode(psk) + " " +
                                     hex_encode(prologue) + " " + hex_encode(init_e) + " " + hex_encode(resp_e)));
  std::string hash, message1, message2;
  std::getline(lines, hash);
  std::getline(lines, message1);
  std::getline(lines, message2);
  EXPECT_EQ(hex_encode(*first), message1);
  EXPECT_EQ(hex_encode(*second), message2);
  EXPECT_EQ(hex_encode(fixed->handshake_hash()), hash);
  EXPECT_EQ(hex_encode(initiator->handshake_hash()), hash);
  noise::Bytes32 theirs{};
  const auto hash_bytes = from_hex(hash);
  std::copy(hash_bytes.begin(), hash_bytes.end(), theirs.begin());
  EXPECT_EQ(verification_code(fixed->handshake_hash()), verification_code(theirs));
}

}  // namespace
}  // namespace zarvo_remote::channel
