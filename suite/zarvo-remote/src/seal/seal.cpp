#include "zarvo_remote/seal/seal.hpp"

#include <algorithm>

#include "zarvo_remote/labels.hpp"
#include "zarvo_remote/noise/handshake.hpp"

namespace zarvo_remote::seal {

namespace {

noise::Bytes prologue_of(std::string_view pairing_id, wire::AppId app) {
  noise::Bytes prologue(labels::kSeal.begin(), labels::kSeal.end());
  prologue.insert(prologue.end(), pairing_id.begin(), pairing_id.end());
  const std::string_view word = wire::name(app);
  prologue.insert(prologue.end(), word.begin(), word.end());
  return prologue;
}

AppKeyPair app_pair(const noise::KeyPair& pair) { return AppKeyPair{pair.private_key, pair.public_key}; }

}  // namespace

tavo_core::Result<AppKeyPair, std::string> generate_app_keypair() {
  auto pair = noise::generate_keypair();
  if (!pair) return tavo_core::err(std::string("the random source failed"));
  return app_pair(*pair);
}

tavo_core::Result<AppKeyPair, std::string> public_key_from_private(const Key& private_key) {
  auto pair = noise::keypair_from_private(private_key);
  if (!pair) return tavo_core::err(std::string("not an X25519 private key"));
  return app_pair(*pair);
}

tavo_core::Result<Sealed, std::string> seal_key(const Key& receiver_public_key, const Key& pairing_key,
                                               std::string_view pairing_id, wire::AppId receiver) {
  noise::HandshakeSetup setup;
  setup.pattern = noise::Pattern::N;
  setup.initiator = true;
  setup.prologue = prologue_of(pairing_id, receiver);
  setup.remote_static = receiver_public_key;
  auto state = noise::HandshakeState::create(std::move(setup));
  if (!state) return tavo_core::err(std::string("the seal could not be set up"));
  auto message = state->write_message(pairing_key);
  if (!message || message->size() != Sealed{}.size()) {
    return tavo_core::err(std::string("the sealed key could not be written"));
  }
  Sealed sealed{};
  std::copy(message->begin(), message->end(), sealed.begin());
  noise::wipe(*message);
  return sealed;
}

std::optional<Key> open_sealed_key(const Key& own_private_key, std::span<const std::uint8_t> sealed,
                                   std::string_view pairing_id, wire::AppId own_app) {
  auto pair = noise::keypair_from_private(own_private_key);
  if (!pair) return std::nullopt;
  noise::HandshakeSetup setup;
  setup.pattern = noise::Pattern::N;
  setup.initiator = false;
  setup.prologue = prologue_of(pairing_id, own_app);
  setup.local_static = *pair;
  noise::wipe(pair->private_key);
  auto state = noise::HandshakeState::create(std::move(setup));
  if (!state) return std::nullopt;
  auto payload = state->read_message(sealed);
  if (!payload || payload->size() != Key{}.size()) {
    if (payload) noise::wipe(*payload);
    return std::nullopt;
  }
  Key key{};
  std::copy(payload->begin(), payload->end(), key.begin());
  noise::wipe(*payload);
  return key;
}

}  // namespace zarvo_remote::seal
