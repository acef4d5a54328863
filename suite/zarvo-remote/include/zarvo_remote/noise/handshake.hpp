#pragma once
// Our one Noise implementation: the cipher, symmetric and handshake states of the Noise
// Protocol Framework for the two patterns the companion uses, NNpsk0 (the phone's channel, the
// pre-shared key at position 0) and N (a pairing key sealed to an application's static key), each
// with X25519, ChaCha20-Poly1305 and SHA-256. One state serves one handshake on one thread.

#include <optional>
#include <string_view>
#include <utility>

#include "zarvo_remote/noise/crypto.hpp"

namespace zarvo_remote::noise {

enum class Pattern { NNpsk0, N };

// "Noise_NNpsk0_25519_ChaChaPoly_SHA256", "Noise_N_25519_ChaChaPoly_SHA256".
std::string_view protocol_name(Pattern pattern);

class CipherState {
 public:
  CipherState() = default;
  explicit CipherState(const Bytes32& key) : key_(key), has_key_(true) {}
  CipherState(const CipherState&) = delete;
  CipherState& operator=(const CipherState&) = delete;
  CipherState(CipherState&& other) noexcept;
  CipherState& operator=(CipherState&& other) noexcept;
  ~CipherState() { wipe(key_); }

  bool has_key() const { return has_key_; }
  // Without a key the plaintext comes back as it is. None when the nonce is used up (or OpenSSL
  // fails); the nonce advances only on success.
  std::optional<Bytes> encrypt_with_ad(std::span<const std::uint8_t> ad, std::span<const std::uint8_t> plaintext);
  // None when the tag does not match or the nonce is used up.
  std::optional<Bytes> decrypt_with_ad(std::span<const std::uint8_t> ad, std::span<const std::uint8_t> ciphertext);

 private:
  Bytes32 key_{};
  bool has_key_ = false;
  std::uint64_t nonce_ = 0;
};

struct HandshakeSetup {
  Pattern pattern = Pattern::NNpsk0;
  bool initiator = false;
  Bytes prologue;
  std::optional<Bytes32> psk;               // NNpsk0
  std::optional<KeyPair> local_static;      // N, responder
  std::optional<Bytes32> remote_static;     // N, initiator
  std::optional<KeyPair> local_ephemeral;   // fixed ephemeral keys for the published test vectors
};

class HandshakeState {
 public:
  // None when the setup lacks a key its pattern needs.
  static std::optional<HandshakeState> create(HandshakeSetup setup);

  HandshakeState(HandshakeState&&) noexcept = default;
  HandshakeState& operator=(HandshakeState&&) noexcept = default;
  ~HandshakeState();

  // The next handshake message with the payload, or none (out of turn, no random key, a failed DH).
  std::optional<Bytes> write_message(std::span<const std::uint8_t> payload);
  // The payload of the next handshake message, or none (out of turn, too short, a bad tag).
  std::optional<Bytes> read_message(std::span<const std::uint8_t> message);

  bool finished() const;
  const Bytes32& handshake_hash() const { return h_; }
  // The transport states once finished: the first encrypts what the initiator sends.
  std::pair<CipherState, CipherState> split() const;

 private:
  explicit HandshakeState(HandshakeSetup setup);
  void mix_hash(std::span<const std::uint8_t> data);
  void mix_key(std::span<const std::uint8_t> input);
  void mix_key_and_hash(std::span<const std::uint8_t> input);
  std::optional<Bytes> encrypt_and_hash(std::span<const std::uint8_t> plaintext);
  std::optional<Bytes> decrypt_and_hash(std::span<const std::uint8_t> ciphertext);
  bool our_turn() const;

  HandshakeSetup setup_;
  Bytes32 ck_{};
  Bytes32 h_{};
  CipherState cipher_;
  std::optional<Bytes32> remote_ephemeral_;
  std::size_t message_ = 0;  // messages done
};

}  // namespace zarvo_remote::noise
