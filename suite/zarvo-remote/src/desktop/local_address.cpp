#include "zarvo_remote/desktop/local_address.hpp"

#include <array>
#include <cstdint>

namespace zarvo_remote::desktop {
namespace {

bool is_local_v4(const asio::ip::address_v4& address) {
  const std::array<std::uint8_t, 4> b = address.to_bytes();
  return b[0] == 10 ||                                // 10.0.0.0/8
         b[0] == 127 ||                               // 127.0.0.0/8
         (b[0] == 172 && (b[1] & 0xF0) == 16) ||      // 172.16.0.0/12
         (b[0] == 192 && b[1] == 168) ||              // 192.168.0.0/16
         (b[0] == 169 && b[1] == 254) ||              // 169.254.0.0/16
         (b[0] == 100 && (b[1] & 0xC0) == 64);        // 100.64.0.0/10
}

bool is_local_v6(const asio::ip::address_v6& address) {
  if (address.is_v4_mapped()) {
    return is_local_v4(asio::ip::make_address_v4(asio::ip::v4_mapped, address));
  }
  const std::array<std::uint8_t, 16> b = address.to_bytes();
  return address.is_loopback() ||                     // ::1
         (b[0] & 0xFE) == 0xFC ||                     // fc00::/7
         (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);     // fe80::/10
}

}  // namespace

bool is_local_address(const asio::ip::address& address) {
  return address.is_v4() ? is_local_v4(address.to_v4()) : is_local_v6(address.to_v6());
}

}  // namespace zarvo_remote::desktop
