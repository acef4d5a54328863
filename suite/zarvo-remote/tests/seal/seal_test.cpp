#include "zarvo_remote/seal/seal.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/python_peer.hpp"
#include "zarvo_remote/hex.hpp"

namespace zarvo_remote::seal {
namespace {

using wire::AppId;

Key key_filled(std::uint8_t value) {
  Key key{};
  key.fill(value);
  return key;
}

TEST(Seal, OpensForItsPairingAndApplicationOnly) {
  const AppKeyPair receiver = *generate_app_keypair();
  const Key pairing_key = key_filled(0x5c);
  auto sealed = seal_key(receiver.public_key, pairing_key, "00112233445566778899aabbccddeeff", AppId::pelu);
  ASSERT_TRUE(sealed) << sealed.error();
  EXPECT_EQ(open_sealed_key(receiver.private_key, *sealed, "00112233445566778899aabbccddeeff", AppId::pelu), pairing_key);
  EXPECT_FALSE(open_sealed_key(receiver.private_key, *sealed, "00112233445566778899aabbccddeefe", AppId::pelu));
  EXPECT_FALSE(open_sealed_key(receiver.private_key, *sealed, "00112233445566778899aabbccddeeff", AppId::tavo));
  EXPECT_FALSE(open_sealed_key(generate_app_keypair()->private_key, *sealed, "00112233445566778899aabbccddeeff", AppId::pelu));

  auto again = seal_key(receiver.public_key, pairing_key, "00112233445566778899aabbccddeeff", AppId::pelu);
  ASSERT_TRUE(again);
  EXPECT_NE(*again, *sealed);
  EXPECT_EQ(open_sealed_key(receiver.private_key, *again, "00112233445566778899aabbccddeeff", AppId::pelu), pairing_key);
}

TEST(Seal, AnyChangedByteOrAnotherLengthDoesNotOpen) {
  const AppKeyPair receiver = *generate_app_keypair();
  const Sealed sealed = *seal_key(receiver.public_key, key_filled(1), "p", AppId::ranvo);
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    Sealed changed = sealed;
    changed[i] ^= 0x01;
    EXPECT_FALSE(open_sealed_key(receiver.private_key, changed, "p", AppId::ranvo)) << "byte " << i;
  }
  const std::vector<std::uint8_t> shorter(sealed.begin(), sealed.end() - 1);
  std::vector<std::uint8_t> longer(sealed.begin(), sealed.end());
  longer.push_back(0);
  EXPECT_FALSE(open_sealed_key(receiver.private_key, shorter, "p", AppId::ranvo));
  EXPECT_FALSE(open_sealed_key(receiver.private_key, longer, "p", AppId::ranvo));
  EXPECT_FALSE(open_sealed_key(receiver.private_key, {}, "p", AppId::ranvo));
}

TEST(AppKeyPair, ThePublicKeyFollowsFromThePrivateKey) {
  const AppKeyPair pair = *generate_app_keypair();
  EXPECT_EQ(public_key_from_private(pair.private_key)->public_key, pair.public_key);
  EXPECT_NE(generate_app_keypair()->private_key, pair.private_key);
  // RFC 7748's first Diffie-Hellman example: Alice's private and public keys.
  Key alice{};
  const auto alice_bytes = python_peer::from_hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  std::copy(alice_bytes.begin(), alice_bytes.end(), alice.begin());
  EXPECT_EQ(hex_encode(public_key_from_private(alice)->public_key),
            "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
}

TEST(Seal, OpensWhatDissononceSealsAndDissononceOpensOurs) {
  using namespace zarvo_remote::python_peer;
  if (!dissononce_present()) GTEST_SKIP() << "Debian python3-dissononce is missing";
  const std::string script = python_script("noise_seal.py");
  const AppKeyPair receiver = *generate_app_keypair();
  const Key pairing_key = key_filled(0x3e);
  const std::string theirs = output_of(script + "seal " + hex_encode(receiver.public_key) + " " + hex_encode(pairing_key) +
                                       " 00112233445566778899aabbccddeeff tavo");
  ASSERT_EQ(theirs.size(), 160U) << theirs;
  EXPECT_EQ(open_sealed_key(receiver.private_key, from_hex(theirs), "00112233445566778899aabbccddeeff", AppId::tavo),
            pairing_key);

  const Sealed ours = *seal_key(receiver.public_key, pairing_key, "00112233445566778899aabbccddeeff", AppId::tavo);
  EXPECT_EQ(output_of(script + "open " + hex_encode(receiver.private_key) + " " + hex_encode(ours) +
                      " 00112233445566778899aabbccddeeff tavo"),
            hex_encode(pairing_key));
  EXPECT_EQ(output_of(script + "open " + hex_encode(receiver.private_key) + " " + hex_encode(ours) +
                      " 00112233445566778899aabbccddeeff pelu"),
            "none");
}

}  // namespace
}  // namespace zarvo_remote::seal
