#include "zarvo_remote/pairing/link.hpp"

#include <arpa/inet.h>

#include "zarvo_remote/base64url.hpp"
#include "zarvo_remote/companion/companion.hpp"
#include "zarvo_remote/hex.hpp"

namespace zarvo_remote::pairing {
namespace {

bool offered_in_link(const SocketAddress& address) {
  if (address.port < 1024) return false;
  const auto& o = address.octets;
  if (address.v6) return (o[0] & 0xFE) == 0xFC;
  return o[0] == 10 || (o[0] == 100 && (o[1] & 0xC0) == 64) || (o[0] == 172 && (o[1] & 0xF0) == 16) ||
         (o[0] == 192 && o[1] == 168);
}

}  // namespace

SocketAddress SocketAddress::v4(std::array<std::uint8_t, 4> address, std::uint16_t port) {
  SocketAddress out;
  std::copy(address.begin(), address.end(), out.octets.begin());
  out.port = port;
  return out;
}

std::string socket_address_text(const SocketAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.octets.data(), text, sizeof text);
  const std::string port = std::to_string(address.port);
  return address.v6 ? "[" + std::string(text) + "]:" + port : std::string(text) + ":" + port;
}

std::string form_urlencode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      byte == '*' || byte == '-' || byte == '.' || byte == '_';
    if (kept) {
      out.push_back(c);
    } else if (byte == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kDigits[byte >> 4]);
      out.push_back(kDigits[byte & 0x0F]);
    }
  }
  return out;
}

std::string pairing_link(const companion::PairingOffer& offer, const std::vector<SocketAddress>& addresses) {
  std::string link = "zarvo-remote://pair?v=2&app=" + form_urlencode(wire::name(offer.app));
  link += "&name=" + form_urlencode(offer.name);
  link += "&id=" + hex_encode(offer.id.bytes);
  link += "&key=" + base64url_encode(offer.key);
  link += "&exp=" + std::to_string(offer.expires_at);
  int written = 0;
  for (const SocketAddress& address : addresses) {
    if (written == 4) break;
    if (!offered_in_link(address)) continue;
    link += "&addr=" + form_urlencode(socket_address_text(address));
    ++written;
  }
  return link;
}

}  // namespace zarvo_remote::pairing
