#pragma once
// The pairing link a phone scans: "zarvo-remote://pair?v=2&app=…&name=…&id=…&key=…&exp=…" with up
// to four "addr" pairs, every value form-urlencoded (letters, digits and "*-._" stay, a space is
// "+", every other byte "%XX"). Pure; any thread. The link carries the QR key: it never reaches
// a log line or an error text.

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo_remote/wire/msg.hpp"

namespace zarvo_remote::companion {
struct PairingOffer;
}  // namespace zarvo_remote::companion

namespace zarvo_remote::pairing {

// An IP address with a port, as the link writes it.
struct SocketAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> octets{};  // an IPv4 address in the first four
  std::uint16_t port = 0;
  auto operator<=>(const SocketAddress&) const = default;

  static SocketAddress v4(std::array<std::uint8_t, 4> address, std::uint16_t port);
};

// "a.b.c.d:port" or "[v6]:port".
std::string socket_address_text(const SocketAddress& address);
std::string form_urlencode(std::string_view text);

// Addresses are written in order while they qualify (private IPv4 or fc00::/7, port 1024 or
// more), at most four.
std::string pairing_link(const companion::PairingOffer& offer, const std::vector<SocketAddress>& addresses);

}  // namespace zarvo_remote::pairing
