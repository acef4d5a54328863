#pragma once
// Whether a peer's IP address belongs to the local network: the listener admits only such
// peers, and the pairing command offers only such addresses.
// Pure; any thread.

#include <asio/ip/address.hpp>

namespace zarvo_remote::desktop {

// True for IPv4 10.0.0.0/8, 127.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16 and
// 100.64.0.0/10; for IPv6 ::1, fc00::/7 and fe80::/10; and for an IPv4-mapped IPv6 address
// (::ffff:a.b.c.d) whose IPv4 address is local. False for every other address.
bool is_local_address(const asio::ip::address& address);

}  // namespace zarvo_remote::desktop
