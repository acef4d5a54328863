#include "zarvo_support/net/addresses.hpp"

#include <arpa/inet.h>

#include <cstring>

namespace zarvo_support::net {
namespace {

bool public_v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  if (a == 0 || a == 10 || a == 127 || a >= 224) return false;
  if (a == 100 && b >= 64 && b <= 127) return false;
  if (a == 169 && b == 254) return false;
  if (a == 172 && b >= 16 && b <= 31) return false;
  if (a == 192 && b == 0 && c == 0) return d == 9 || d == 10;
  if (a == 192 && b == 0 && c == 2) return false;
  if (a == 192 && b == 88 && c == 99) return false;
  if (a == 192 && b == 168) return false;
  if (a == 198 && (b == 18 || b == 19)) return false;
  if (a == 198 && b == 51 && c == 100) return false;
  if (a == 203 && b == 0 && c == 113) return false;
  return true;
}

bool public_v6(const std::array<std::uint8_t, 16>& bytes) {
  std::uint16_t s[8];
  for (int i = 0; i < 8; ++i) s[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  const bool embeds_v4 = (s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0 && s[4] == 0 && (s[5] == 0 || s[5] == 0xffff)) ||
                         (s[0] == 0x64 && s[1] == 0xff9b && s[2] == 0 && s[3] == 0 && s[4] == 0 && s[5] == 0);
  if (embeds_v4) return public_v4(bytes[12], bytes[13], bytes[14], bytes[15]);
  if (s[0] < 0x2000 || s[0] > 0x3fff) return false;
  if (s[0] == 0x2002) return false;
  if (s[0] == 0x2001 && s[1] == 0x0db8) return false;
  if (s[0] == 0x3fff && s[1] < 0x1000) return false;
  if (s[0] == 0x2001 && s[1] < 0x0200) {
    const bool rest_zero = s[2] == 0 && s[3] == 0 && s[4] == 0 && s[5] == 0 && s[6] == 0;
    if (s[1] == 0x0001 && rest_zero && s[7] >= 1 && s[7] <= 3) return true;
    if (s[1] == 0x0003) return true;
    if (s[1] == 0x0004 && s[2] == 0x0112) return true;
    return s[1] >= 0x0020 && s[1] <= 0x003f;
  }
  return true;
}

}  // namespace

IpAddress IpAddress::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  IpAddress address;
  address.bytes[0] = a;
  address.bytes[1] = b;
  address.bytes[2] = c;
  address.bytes[3] = d;
  return address;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  const std::string nul_ended(text);
  IpAddress address;
  if (::inet_pton(AF_INET, nul_ended.c_str(), address.bytes.data()) == 1) return address;
  address.family = Family::v6;
  if (::inet_pton(AF_INET6, nul_ended.c_str(), address.bytes.data()) == 1) return address;
  return std::nullopt;
}

std::string IpAddress::text() const {
  char out[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(family == Family::v4 ? AF_INET : AF_INET6, bytes.data(), out, sizeof out);
  return out;
}

bool is_public_ip(const IpAddress& address) {
  if (address.family == IpAddress::Family::v4)
    return public_v4(address.bytes[0], address.bytes[1], address.bytes[2], address.bytes[3]);
  return public_v6(address.bytes);
}

}  // namespace zarvo_support::net
