#pragma once
// One IPv4 or IPv6 address and whether it is public: reachable on the internet and none of the
// local machine, the local network or a special-purpose range. Pure; any thread.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo_support::net {

struct IpAddress {
  enum class Family : std::uint8_t { v4, v6 };
  Family family = Family::v4;
  std::array<std::uint8_t, 16> bytes{};  // v4: the first four, in network order

  static IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
  // An address in its standard text form: dotted IPv4 (four decimal octets) or IPv6, without
  // brackets; nothing for any other text.
  static std::optional<IpAddress> parse(std::string_view text);
  std::string text() const;
  friend auto operator<=>(const IpAddress&, const IpAddress&) = default;
};

bool is_public_ip(const IpAddress& address);

}  // namespace zarvo_support::net
