#pragma once
// What the pairing command shows beside the link: the desktop's display name, the listener
// addresses the link offers (from the machine's network interfaces), and the link as a QR code
// in SVG. The address choice is a pure function over interface records, so its rules can be
// checked on a table; pairing_addresses reads the records with getifaddrs(3). Any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_remote/pairing/link.hpp"

namespace zarvo_remote::companion {

// The trimmed host name without its ".local" suffixes, cleaned to 48 characters; "Dieser
// Rechner" when nothing is left.
std::string desktop_display_name(const std::optional<std::string>& host_name);

// One address of one network interface.
struct InterfaceEntry {
  std::string name;
  bool up = false;              // up and running
  bool point_to_point = false;  // a PPP link or a tunnel
  bool v6 = false;
  std::array<std::uint8_t, 16> octets{};
};

// The local IPv4 addresses of up, physical, non-virtual interfaces with the port, 192.* first,
// then 10.*, 172.*, the rest; each once.
std::vector<pairing::SocketAddress> select_pairing_addresses(const std::vector<InterfaceEntry>& entries,
                                                             std::uint16_t port);
// The machine's interfaces through select_pairing_addresses; empty when they cannot be read.
std::vector<pairing::SocketAddress> pairing_addresses(std::uint16_t port);

// Error correction M in the smallest version that holds the text, a quiet zone of 4 modules,
// modules of max(1, ceil(256 / (n + 8))) pixels; the generator's reason when the text is too long.
tavo_core::Result<std::string, std::string> pairing_qr_svg(std::string_view text);

}  // namespace zarvo_remote::companion
