#pragma once
// The errors of the companion's secure channel, the reading of a decrypted message and the
// verification code both devices show. Pure; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "tavo_core/result.hpp"
#include "zarvo_remote/link/link_error.hpp"
#include "zarvo_remote/noise/crypto.hpp"
#include "zarvo_remote/wire/msg.hpp"

namespace zarvo_remote::channel {

struct ChannelError {
  enum class Kind : std::uint8_t { link, unknown_pairing, handshake, protocol };
  Kind kind = Kind::handshake;
  link::LinkError link;  // for link
  std::string detail;    // for protocol

  // The link error's own text, "pairing not known to the other side", "secure connection
  // failed" or "protocol violation: {}". Keys and hashes never reach it.
  std::string text() const;
  bool operator==(const ChannelError&) const = default;
};

ChannelError link_failure(link::LinkError error);
// The protocol case with its own copy of the text.
ChannelError protocol_error(std::string text);
inline ChannelError handshake_failure() { return ChannelError{ChannelError::Kind::handshake, {}, {}}; }

// The largest plaintext: its ciphertext fills a 65,535-byte frame body.
inline constexpr std::size_t kMaxPlaintext = 65'535 - noise::kTagSize;

struct Received {
  wire::Msg message;
  wire::Bytes tail;
};

// The header length, the header read as a Msg and a copy of the tail: "short message",
// "truncated header" or "bad header: {}" otherwise.
tavo_core::Result<Received, std::string> decode_message(std::span<const std::uint8_t> plaintext);

// The first four bytes of the handshake hash, big-endian, modulo 1,000,000, as two groups of
// three digits: "042 917".
std::string verification_code(const noise::Bytes32& handshake_hash);

}  // namespace zarvo_remote::channel
