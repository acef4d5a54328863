#include "zarvo_remote/companion/pairing_offer_view.hpp"

#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <qrencode.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

#include "tavo_core/unicode.hpp"
#include "zarvo_remote/companion/sanitize_label.hpp"

namespace zarvo_remote::companion {
namespace {

constexpr std::string_view kVirtualPrefixes[] = {"docker", "veth", "br-", "virbr", "vmnet", "vbox", "virtualbox",
                                                 "vmware", "utun", "tailscale", "zt", "podman", "cni", "flannel",
                                                 "lxdbr", "incusbr", "bridge1", "tun", "tap", "wg", "ppp", "ipsec"};
constexpr std::string_view kVirtualWords[] = {"wireguard", "openvpn", "vpn", "nordlynx", "tap-windows",
                                              "default switch", "wsl"};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool offered_interface(const InterfaceEntry& entry) {
  if (!entry.up || entry.point_to_point || entry.v6) return false;
  const auto& o = entry.octets;
  if (o[0] == 127 || (o[0] == 169 && o[1] == 254)) return false;
  const std::string name = ascii_lower(entry.name);
  for (const std::string_view prefix : kVirtualPrefixes) {
    if (name.starts_with(prefix)) return false;
  }
  for (const std::string_view word : kVirtualWords) {
    if (name.find(word) != std::string::npos) return false;
  }
  return o[0] == 10 || (o[0] == 172 && (o[1] & 0xF0) == 16) || (o[0] == 192 && o[1] == 168) ||
         (o[0] == 100 && (o[1] & 0xC0) == 64);
}

int address_rank(const pairing::SocketAddress& address) {
  switch (address.octets[0]) {
    case 192: return 0;
    case 10: return 1;
    case 172: return 2;
    default: return 3;
  }
}

struct FreeQrCode {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

std::string desktop_display_name(const std::optional<std::string>& host_name) {
  if (host_name) {
    std::string_view name = tavo_core::unicode::trim(*host_name);
    while (name.ends_with(".local")) name.remove_suffix(6);
    std::string cleaned = sanitize_label(name, 48, false);
    if (!cleaned.empty()) return cleaned;
  }
  return "Dieser Rechner";
}

std::vector<pairing::SocketAddress> select_pairing_addresses(const std::vector<InterfaceEntry>& entries,
                                                             std::uint16_t port) {
  std::vector<pairing::SocketAddress> chosen;
  for (const InterfaceEntry& entry : entries) {
    if (!offered_interface(entry)) continue;
    chosen.push_back(pairing::SocketAddress::v4({entry.octets[0], entry.octets[1], entry.octets[2], entry.octets[3]}, port));
  }
  std::stable_sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) {
    return std::pair(address_rank(a), a) < std::pair(address_rank(b), b);
  });
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  return chosen;
}

std::vector<pairing::SocketAddress> pairing_addresses(std::uint16_t port) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owned(list, &::freeifaddrs);
  // A link's hardware type comes in its own AF_PACKET entry; it marks every address of the name.
  std::set<std::string> point_to_point;
  for (const ifaddrs* at = list; at; at = at->ifa_next) {
    if (!at->ifa_addr || at->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(at->ifa_addr);
    if (link->sll_hatype == ARPHRD_PPP || link->sll_hatype == ARPHRD_TUNNEL || link->sll_hatype == ARPHRD_TUNNEL6 ||
        link->sll_hatype == ARPHRD_NONE) {
      point_to_point.insert(at->ifa_name);
    }
  }
  std::vector<InterfaceEntry> entries;
  for (const ifaddrs* at = list; at; at = at->ifa_next) {
    if (!at->ifa_addr) continue;
    const int family = at->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    InterfaceEntry entry;
    entry.name = at->ifa_name;
    entry.up = (at->ifa_flags & IFF_UP) && (at->ifa_flags & IFF_RUNNING);
    entry.point_to_point = (at->ifa_flags & IFF_POINTOPOINT) || point_to_point.contains(entry.name);
    entry.v6 = family == AF_INET6;
    if (entry.v6) {
      const auto* address = reinterpret_cast<const sockaddr_in6*>(at->ifa_addr);
      std::memcpy(entry.octets.data(), &address->sin6_addr, 16);
    } else {
      const auto* address = reinterpret_cast<const sockaddr_in*>(at->ifa_addr);
      std::memcpy(entry.octets.data(), &address->sin_addr, 4);
    }
    entries.push_back(std::move(entry));
  }
  return select_pairing_addresses(entries, port);
}

tavo_core::Result<std::string, std::string> pairing_qr_svg(std::string_view text) {
  const std::string owned(text);
  errno = 0;
  std::unique_ptr<QRcode, FreeQrCode> code(QRcode_encodeString(owned.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  if (!code) {
    if (errno == ERANGE) return tavo_core::err(std::string("data too long for a QR code"));
    return tavo_core::err(std::string(std::strerror(errno)));
  }
  const int n = code->width;
  const int module = std::max(1, (256 + n + 8 - 1) / (n + 8));
  const int side = (n + 8) * module;
  const std::string size = std::to_string(side);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + size + "\" height=\"" + size +
                    "\" viewBox=\"0 0 " + size + " " + size + "\" shape-rendering=\"crispEdges\">";
  svg += "<rect width=\"" + size + "\" height=\"" + size + "\" fill=\"#ffffff\"/><path fill=\"#000000\" d=\"";
  const std::string step = std::to_string(module);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if (!(code->data[y * n + x] & 1)) continue;
      svg += "M" + std::to_string((x + 4) * module) + " " + std::to_string((y + 4) * module) + "h" + step + "v" + step +
             "h-" + step + "z";
    }
  }
  svg += "\"/></svg>";
  return svg;
}

}  // namespace zarvo_remote::companion
