#include "zarvo_remote/channel/channel_error.hpp"

#include <fmt/format.h>

#include "zarvo_remote/wire/decode_msg.hpp"

namespace zarvo_remote::channel {

std::string ChannelError::text() const {
  switch (kind) {
    case Kind::link: return link.text();
    case Kind::unknown_pairing: return "pairing not known to the other side";
    case Kind::handshake: return "secure connection failed";
    case Kind::protocol: return "protocol violation: " + detail;
  }
  return "secure connection failed";
}

ChannelError link_failure(link::LinkError error) { return ChannelError{ChannelError::Kind::link, std::move(error), {}}; }

ChannelError protocol_error(std::string text) { return ChannelError{ChannelError::Kind::protocol, {}, std::move(text)}; }

tavo_core::Result<Received, std::string> decode_message(std::span<const std::uint8_t> plaintext) {
  if (plaintext.size() < 4) return tavo_core::err(std::string("short message"));
  const std::size_t n = (std::size_t{plaintext[0]} << 24) | (std::size_t{plaintext[1]} << 16) |
                        (std::size_t{plaintext[2]} << 8) | std::size_t{plaintext[3]};
  if (plaintext.size() - 4 < n) return tavo_core::err(std::string("truncated header"));
  auto message = wire::decode_msg(plaintext.subspan(4, n));
  if (!message) return tavo_core::err("bad header: " + message.error());
  const auto tail = plaintext.subspan(4 + n);
  return Received{std::move(message).value(), wire::Bytes(tail.begin(), tail.end())};
}

std::string verification_code(const noise::Bytes32& handshake_hash) {
  const std::uint32_t first = (std::uint32_t{handshake_hash[0]} << 24) | (std::uint32_t{handshake_hash[1]} << 16) |
                              (std::uint32_t{handshake_hash[2]} << 8) | std::uint32_t{handshake_hash[3]};
  const std::uint32_t v = first % 1'000'000;
  return fmt::format("{:03} {:03}", v / 1000, v % 1000);
}

}  // namespace zarvo_remote::channel
