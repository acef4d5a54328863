#pragma once
// The phone's end of a connection driven by a test or a benchmark with blocking calls: plain
// frames and our own NNpsk0 initiator.

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarvo_remote/noise/handshake.hpp"

namespace zarvo_remote::channel::testing_channel {

using asio::ip::tcp;

// One frame written or read with blocking calls, for the phone's end.
inline void write_frame_blocking(tcp::socket& socket, std::span<const std::uint8_t> body) {
  const std::uint32_t n = static_cast<std::uint32_t>(body.size());
  const std::uint8_t header[4] = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                                  static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  // One gathered write: a header sent alone would wait for its acknowledgement under Nagle.
  const std::array<asio::const_buffer, 2> frame = {asio::buffer(header), asio::buffer(body.data(), body.size())};
  asio::write(socket, frame);
}
inline std::vector<std::uint8_t> read_frame_blocking(tcp::socket& socket) {
  std::uint8_t header[4] = {};
  asio::read(socket, asio::buffer(header));
  std::vector<std::uint8_t> body((std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                                 (std::size_t{header[2]} << 8) | std::size_t{header[3]});
  asio::read(socket, asio::buffer(body));
  return body;
}

// Our NNpsk0 initiator, the phone's side of the handshake.
inline std::optional<noise::HandshakeState> phone_initiator(const noise::Bytes32& psk,
                                                           const std::vector<std::uint8_t>& prologue) {
  noise::HandshakeSetup setup;
  setup.pattern = noise::Pattern::NNpsk0;
  setup.initiator = true;
  setup.prologue = prologue;
  setup.psk = psk;
  return noise::HandshakeState::create(setup);
}

}  // namespace zarvo_remote::channel::testing_channel
