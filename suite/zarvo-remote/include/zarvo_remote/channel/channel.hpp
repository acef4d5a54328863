#pragma once
// One established secure connection with a phone: the TCP stream, the Noise transport states of
// Noise_NNpsk0_25519_ChaChaPoly_SHA256 (the desktop is the responder) and the handshake hash.
// Owned by one session task and used by one operation at a time. Includes Asio: for the sources
// of the session and listener only.

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <span>

#include "tavo_core/result.hpp"
#include "zarvo_remote/channel/channel_error.hpp"
#include "zarvo_remote/noise/handshake.hpp"

namespace zarvo_remote::channel {

struct Channel {
  asio::ip::tcp::socket stream;
  noise::CipherState send;
  noise::CipherState receive;
  noise::Bytes32 handshake_hash{};
};

// The responder's handshake state for the selected pre-shared key and the 47-byte prologue;
// handshake when it cannot be built.
tavo_core::Result<noise::HandshakeState, ChannelError> build_responder(const noise::Bytes32& psk,
                                                                      std::span<const std::uint8_t> prologue);

// Encrypts one message with its tail into one frame. A plaintext of more than kMaxPlaintext bytes
// is "protocol violation: message too large" and nothing is sent. No time limit.
asio::awaitable<tavo_core::Result<void, ChannelError>> send_message(Channel& channel, const wire::Msg& message,
                                                                   std::span<const std::uint8_t> tail = {});

// Reads one frame before the timeout passes (then link timed_out, and the channel is not read
// again), decrypts it (handshake when it cannot be) and decodes the message (protocol).
asio::awaitable<tavo_core::Result<Received, ChannelError>> recv_message(Channel& channel,
                                                                       std::chrono::steady_clock::duration timeout);

}  // namespace zarvo_remote::channel
