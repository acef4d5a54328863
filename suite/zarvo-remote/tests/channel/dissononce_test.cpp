// Our responder and initiator against an independent Noise (Debian python3-dissononce) with the
// same keys: the same handshake messages, the same handshake hash, so the same verification code.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "zarvo_remote/channel/channel.hpp"
#include "zarvo_remote/hex.hpp"

namespace zarvo_remote::channel {
namespace {

std::string output_of(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

bool dissononce_present() { return output_of("/usr/bin/python3 -c 'import dissononce' 2>&1; echo $?") == "0\n"; }

TEST(Dissononce, AgreesOnTheHandshakeHashAndTheVerificationCode) {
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

  std::istringstream lines(output_of("/usr/bin/python3 " TAVO_TEST_PROGRAMS_DIR "/noise_hash.py " + hex_encode(psk) + " " +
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
  for (std::size_t i = 0; i < theirs.size(); ++i) theirs[i] = static_cast<std::uint8_t>(std::stoi(hash.substr(2 * i, 2), nullptr, 16));
  EXPECT_EQ(verification_code(fixed->handshake_hash()), verification_code(theirs));
}

}  // namespace
}  // namespace zarvo_remote::channel
