#include "zarvo_support/net/resolver.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace zarvo_support::net {
namespace {

struct AddressList {
  addrinfo* head = nullptr;
  ~AddressList() {
    if (head != nullptr) ::freeaddrinfo(head);
  }
};

tavo_core::Result<std::vector<IpAddress>, ResolveError> system_lookup(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  AddressList list;
  // Port 0: the connection puts the URL's port on the addresses.
  if (const int failed = ::getaddrinfo(host.c_str(), "0", &hints, &list.head); failed != 0) {
    return tavo_core::err(ResolveError{ResolveError::Kind::lookup, ::gai_strerror(failed)});
  }
  std::vector<IpAddress> found;
  for (const addrinfo* at = list.head; at != nullptr; at = at->ai_next) {
    IpAddress address;
    if (at->ai_family == AF_INET) {
      std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr, 4);
    } else if (at->ai_family == AF_INET6) {
      address.family = IpAddress::Family::v6;
      std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(at->ai_addr)->sin6_addr, 16);
    } else {
      continue;
    }
    if (std::find(found.begin(), found.end(), address) == found.end()) found.push_back(address);
  }
  return found;
}

}  // namespace

std::optional<TestDestinations> parse_test_destinations(std::string_view text) {
  std::map<std::string, std::vector<IpAddress>, std::less<>> names;
  TestDestinations destinations;
  while (!text.empty()) {
    const auto end = text.find(';');
    const std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    auto& addresses = names[std::string(entry.substr(0, equals))];
    std::string_view list = entry.substr(equals + 1);
    while (true) {
      const auto comma = list.find(',');
      std::string_view item = list.substr(0, comma);
      const bool allowed = !item.starts_with('~');
      if (!allowed) item.remove_prefix(1);
      const auto address = IpAddress::parse(item);
      if (!address) return std::nullopt;
      addresses.push_back(*address);
      if (allowed) destinations.allowed.insert(*address);
      if (comma == std::string_view::npos) break;
      list = list.substr(comma + 1);
    }
  }
  destinations.lookup = [names = std::move(names)](std::string_view name) -> std::optional<std::vector<IpAddress>> {
    auto it = names.find(name);
    if (it == names.end()) return std::nullopt;
    return it->second;
  };
  return destinations;
}

tavo_core::Result<std::vector<IpAddress>, ResolveError> PublicResolver::resolve(std::string_view host) const {
  // An address written in the URL is judged as itself: test destinations are names only.
  if (auto address = IpAddress::parse(host)) {
    if (!is_public_ip(*address)) return tavo_core::err(ResolveError{ResolveError::Kind::not_public, kNotPublic});
    return std::vector<IpAddress>{*address};
  }
  std::vector<IpAddress> found;
  if (auto known = test_ && test_->lookup ? test_->lookup(host) : std::nullopt) {
    found = std::move(*known);
  } else {
    TAVO_ASSIGN_OR_RETURN(found, system_lookup(std::string(host)));
  }
  if (found.empty()) return tavo_core::err(ResolveError{ResolveError::Kind::not_public, kNotPublic});
  // One address that is not public refuses the name: no connection to any of them.
  for (const auto& address : found) {
    if (!allows(address)) return tavo_core::err(ResolveError{ResolveError::Kind::not_public, kNotPublic});
  }
  return found;
}

bool PublicResolver::allows(const IpAddress& address) const {
  return is_public_ip(address) || (test_ && test_->allowed.contains(address));
}

}  // namespace zarvo_support::net
