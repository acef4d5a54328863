#include "zarvo_support/net/addresses.hpp"

#include <gtest/gtest.h>

namespace {

using zarvo_support::net::IpAddress;
using zarvo_support::net::is_public_ip;

TEST(PublicIp, TheSpecialRangesAreNotPublic) {
  struct Case {
    const char* address;
    bool is_public;
  };
  const Case cases[] = {
      {"127.0.0.1", false}, {"10.1.2.3", false}, {"172.31.0.1", false}, {"192.168.1.1", false},
      {"169.254.169.254", false}, {"100.64.0.1", false}, {"0.0.0.0", false}, {"255.255.255.255", false},
      {"172.32.0.1", true}, {"100.128.0.1", true}, {"8.8.8.8", true}, {"100.63.255.255", true},
      {"100.127.255.255", false}, {"172.15.255.255", true}, {"192.0.0.8", false}, {"192.0.0.9", true},
      {"192.0.0.10", true}, {"192.0.0.11", false}, {"192.0.2.1", false}, {"192.88.99.1", false},
      {"198.19.255.255", false}, {"198.18.0.0", false}, {"198.20.0.1", true}, {"198.51.100.7", false},
      {"203.0.113.9", false}, {"224.0.0.1", false}, {"240.0.0.1", false}, {"223.255.255.255", true},
      {"::1", false}, {"::", false}, {"::ffff:127.0.0.1", false}, {"::ffff:10.0.0.1", false},
      {"::127.0.0.1", false}, {"fe80::1", false}, {"fd00::1", false}, {"ff02::1", false},
      {"::ffff:8.8.8.8", true}, {"64:ff9b::808:808", true}, {"64:ff9b::a00:1", false},
      {"64:ff9b:1::a00:1", false}, {"2001:db8::1", false}, {"2002::1", false}, {"3fff::1", false},
      {"2001::1", false}, {"2001:2::1", false}, {"3fff:1000::1", true}, {"2001:1::1", true},
      {"2001:1::3", true}, {"2001:3::1", true}, {"2001:4:112::1", true}, {"2001:20::1", true},
      {"2001:3f::1", true}, {"2001:200::1", true}, {"2001:1::4", false}, {"2001:4:113::1", false},
      {"2001:40::1", false}, {"2606:4700::1111", true}, {"4000::1", false}, {"1fff::1", false},
  };
  for (const auto& c : cases) {
    const auto address = IpAddress::parse(c.address);
    ASSERT_TRUE(address) << c.address;
    EXPECT_EQ(is_public_ip(*address), c.is_public) << c.address;
  }
}

TEST(PublicIp, OnlyStandardTextIsAnAddress) {
  for (const char* text : {"127.1", "0x7f.0.0.1", "2130706433", "[::1]", "", "1.2.3.4.5", "localhost"}) {
    EXPECT_FALSE(IpAddress::parse(text)) << text;
  }
  EXPECT_EQ(IpAddress::parse("::ffff:127.0.0.1")->text(), "::ffff:127.0.0.1");
  EXPECT_EQ(IpAddress::v4(127, 0, 0, 2), *IpAddress::parse("127.0.0.2"));
}

}  // namespace
