#include "zarvo_remote/desktop/local_address.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zarvo_remote::desktop {
namespace {

bool local(const std::string& text) { return is_local_address(asio::ip::make_address(text)); }

TEST(LocalAddress, Ipv4PrivateLoopbackLinkLocalAndSharedRangesAreLocalToTheirEdges) {
  for (const char* text : {"10.0.0.0", "10.255.255.255", "127.0.0.1", "127.255.255.254", "172.16.0.0",
                           "172.31.255.255", "192.168.0.0", "192.168.255.255", "169.254.0.1",
                           "169.254.255.254", "100.64.0.0", "100.127.255.255"}) {
    EXPECT_TRUE(local(text)) << text;
  }
}

TEST(LocalAddress, Ipv4AddressesJustOutsideTheRangesAndPublicOnesAreNotLocal) {
  for (const char* text : {"9.255.255.255", "11.0.0.0", "126.255.255.255", "128.0.0.0", "172.15.255.255",
                           "172.32.0.0", "192.167.255.255", "192.169.0.0", "169.253.255.255", "169.255.0.0",
                           "100.63.255.255", "100.128.0.1", "8.8.8.8", "0.0.0.0", "255.255.255.255",
                           "224.0.0.251"}) {
    EXPECT_FALSE(local(text)) << text;
  }
}

TEST(LocalAddress, Ipv6LoopbackUniqueLocalAndLinkLocalAreLocal) {
  for (const char* text : {"::1", "fc00::", "fd12:3456::1", "fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
                           "fe80::1", "febf:ffff::1"}) {
    EXPECT_TRUE(local(text)) << text;
  }
}

TEST(LocalAddress, OtherIpv6AddressesAreNotLocal) {
  for (const char* text : {"::", "::2", "fbff::1", "fe00::1", "fec0::1", "ff02::fb", "2001:db8::1",
                           "2a00:1450::1", "::192.168.0.1", "64:ff9b::c0a8:1"}) {
    EXPECT_FALSE(local(text)) << text;
  }
}

TEST(LocalAddress, Ipv4MappedAddressesAreJudgedByTheirIpv4Address) {
  EXPECT_TRUE(local("::ffff:192.168.0.1"));
  EXPECT_TRUE(local("::ffff:127.0.0.1"));
  EXPECT_TRUE(local("::ffff:100.64.0.1"));
  EXPECT_FALSE(local("::ffff:8.8.8.8"));
  EXPECT_FALSE(local("::ffff:100.128.0.1"));
}

}  // namespace
}  // namespace zarvo_remote::desktop
