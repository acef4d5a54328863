#include "zarvo_remote/noise/handshake.hpp"

#include <algorithm>
#include <vector>

namespace zarvo_remote::noise {

namespace {

enum class Token { e, ee, es, psk };

// The message patterns: for each message its tokens; the initiator sends the even messages.
const std::vector<std::vector<Token>>& messages_of(Pattern pattern) {
  static const std::vector<std::vector<Token>> kNNpsk0 = {{Token::psk, Token::e}, {Token::e, Token::ee}};
  static const std::vector<std::vector<Token>> kN = {{Token::e, Token::es}};
  return pattern == Pattern::NNpsk0 ? kNNpsk0 : kN;
}

std::span<const std::uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string_view protocol_name(Pattern pattern) {
  return pattern == Pattern::NNpsk0 ? "Noise_NNpsk0_25519_ChaChaPoly_SHA256" : "Noise_N_25519_ChaChaPoly_SHA256";
}

CipherState::CipherState(CipherState&& other) noexcept
    : key_(other.key_), has_key_(other.has_key_), nonce_(other.nonce_) {
  wipe(other.key_);
  other.has_key_ = false;
}

CipherState& CipherState::operator=(CipherState&& other) noexcept {
  if (this != &other) {
    key_ = other.key_;
    has_key_ = other.has_key_;
    nonce_ = other.nonce_;
    wipe(other.key_);
    other.has_key_ = false;
  }
  return *this;
}

// The nonce 2^64 - 1 is reserved; a state that reached it sends and receives nothing more.
constexpr std::uint64_t kLastNonce = ~std::uint64_t{0};

std::optional<Bytes> CipherState::encrypt_with_ad(std::span<const std::uint8_t> ad, std::span<const std::uint8_t> plaintext) {
  if (!has_key_) return Bytes(plaintext.begin(), plaintext.end());
  if (nonce_ == kLastNonce) return std::nullopt;
  auto out = aead_encrypt(key_, nonce_, ad, plaintext);
  if (out) ++nonce_;
  return out;
}

std::optional<Bytes> CipherState::decrypt_with_ad(std::span<const std::uint8_t> ad, std::span<const std::uint8_t> ciphertext) {
  if (!has_key_) return Bytes(ciphertext.begin(), ciphertext.end());
  if (nonce_ == kLastNonce) return std::nullopt;
  auto out = aead_decrypt(key_, nonce_, ad, ciphertext);
  if (out) ++nonce_;
  return out;
}

HandshakeState::HandshakeState(HandshakeSetup setup) : setup_(std::move(setup)) {
  const auto name = text_bytes(protocol_name(setup_.pattern));
  if (name.size() <= h_.size()) std::copy(name.begin(), name.end(), h_.begin());
  else h_ = sha256(name);
  ck_ = h_;
  mix_hash(setup_.prologue);
  // The responder's static key is known beforehand in N.
  if (setup_.pattern == Pattern::N) {
    mix_hash(setup_.initiator ? *setup_.remote_static : setup_.local_static->public_key);
  }
}

HandshakeState::~HandshakeState() {
  wipe(ck_);
  if (setup_.psk) wipe(*setup_.psk);
  if (setup_.local_static) wipe(setup_.local_static->private_key);
  if (setup_.local_ephemeral) wipe(setup_.local_ephemeral->private_key);
}

std::optional<HandshakeState> HandshakeState::create(HandshakeSetup setup) {
  if (setup.pattern == Pattern::NNpsk0 && !setup.psk) return std::nullopt;
  if (setup.pattern == Pattern::N && setup.initiator && !setup.remote_static) return std::nullopt;
  if (setup.pattern == Pattern::N && !setup.initiator && !setup.local_static) return std::nullopt;
  return HandshakeState(std::move(setup));
}

void HandshakeState::mix_hash(std::span<const std::uint8_t> data) { h_ = sha256(h_, data); }

void HandshakeState::mix_key(std::span<const std::uint8_t> input) {
  auto [ck, key] = hkdf2(ck_, input);
  ck_ = ck;
  cipher_ = CipherState(key);
  wipe(ck);
  wipe(key);
}

void HandshakeState::mix_key_and_hash(std::span<const std::uint8_t> input) {
  auto [ck, hash, key] = hkdf3(ck_, input);
  ck_ = ck;
  mix_hash(hash);
  cipher_ = CipherState(key);
  wipe(ck);
  wipe(key);
}

std::optional<Bytes> HandshakeState::encrypt_and_hash(std::span<const std::uint8_t> plaintext) {
  auto out = cipher_.encrypt_with_ad(h_, plaintext);
  if (out) mix_hash(*out);
  return out;
}

std::optional<Bytes> HandshakeState::decrypt_and_hash(std::span<const std::uint8_t> ciphertext) {
  auto out = cipher_.decrypt_with_ad(h_, ciphertext);
  if (out) mix_hash(ciphertext);
  return out;
}

bool HandshakeState::finished() const { return message_ >= messages_of(setup_.pattern).size(); }

bool HandshakeState::our_turn() const {
  return !finished() && (message_ % 2 == 0) == setup_.initiator;
}

std::optional<Bytes> HandshakeState::write_message(std::span<const std::uint8_t> payload) {
  if (!our_turn()) return std::nullopt;
  Bytes out;
  for (const Token token : messages_of(setup_.pattern)[message_]) {
    switch (token) {
      case Token::e: {
        if (!setup_.local_ephemeral) setup_.local_ephemeral = generate_keypair();
        if (!setup_.local_ephemeral) return std::nullopt;
        const Bytes32& e = setup_.local_ephemeral->public_key;
        out.insert(out.end(), e.begin(), e.end());
        mix_hash(e);
        if (setup_.psk) mix_key(e);
        break;
      }
      case Token::ee:
      case Token::es: {
        // Only the initiator writes es in N: its ephemeral key with the responder's static key.
        const Bytes32& theirs = token == Token::ee ? *remote_ephemeral_ : *setup_.remote_static;
        auto shared = dh(setup_.local_ephemeral->private_key, theirs);
        if (!shared) return std::nullopt;
        mix_key(*shared);
        wipe(*shared);
        break;
      }
      case Token::psk: mix_key_and_hash(*setup_.psk); break;
    }
  }
  auto sealed = encrypt_and_hash(payload);
  if (!sealed) return std::nullopt;
  out.insert(out.end(), sealed->begin(), sealed->end());
  ++message_;
  return out;
}

std::optional<Bytes> HandshakeState::read_message(std::span<const std::uint8_t> message) {
  if (finished() || our_turn()) return std::nullopt;
  std::span<const std::uint8_t> rest = message;
  for (const Token token : messages_of(setup_.pattern)[message_]) {
    switch (token) {
      case Token::e: {
        if (rest.size() < 32) return std::nullopt;
        Bytes32 re{};
        std::copy_n(rest.begin(), 32, re.begin());
        rest = rest.subspan(32);
        remote_ephemeral_ = re;
        mix_hash(re);
        if (setup_.psk) mix_key(re);
        break;
      }
      case Token::ee:
      case Token::es: {
        // The responder reads es in N: its static key with the initiator's ephemeral key.
        const Bytes32& ours = token == Token::ee ? setup_.local_ephemeral->private_key : setup_.local_static->private_key;
        auto shared = dh(ours, *remote_ephemeral_);
        if (!shared) return std::nullopt;
        mix_key(*shared);
        wipe(*shared);
        break;
      }
      case Token::psk: mix_key_and_hash(*setup_.psk); break;
    }
  }
  auto payload = decrypt_and_hash(rest);
  if (!payload) return std::nullopt;
  ++message_;
  return payload;
}

std::pair<CipherState, CipherState> HandshakeState::split() const {
  auto [first, second] = hkdf2(ck_, {});
  std::pair<CipherState, CipherState> states{CipherState(first), CipherState(second)};
  wipe(first);
  wipe(second);
  return states;
}

}  // namespace zarvo_remote::noise
