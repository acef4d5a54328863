#include "zarvo_remote/companion/pairing_offer_view.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "tavo_testing/temp_dir.hpp"
#include "zarvo_remote/base64url.hpp"
#include "zarvo_remote/companion/companion.hpp"

namespace zarvo_remote::companion {
namespace {

namespace fs = std::filesystem;
using pairing::SocketAddress;

std::string shell_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// A shell word of the text, quoted.
std::string shell_word(std::string_view text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

InterfaceEntry v4(std::string name, std::array<std::uint8_t, 4> address, bool up = true, bool p2p = false) {
  InterfaceEntry entry{std::move(name), up, p2p, false, {}};
  std::copy(address.begin(), address.end(), entry.octets.begin());
  return entry;
}

TEST(DesktopDisplayName, TrimsLocalSuffixesAndFallsBackToThisComputer) {
  struct Case {
    std::optional<std::string> host;
    std::string shown;
  };
  const Case cases[] = {{"Buero-PC.local.local ", "Buero-PC"},
                        {"PC.LOCAL", "PC.LOCAL"},
                        {std::nullopt, "Dieser Rechner"},
                        {"  \t", "Dieser Rechner"},
                        {"\x01\x02", "Dieser Rechner"},
                        {".local", "Dieser Rechner"},
                        {std::string(60, 'x'), std::string(48, 'x')}};
  for (const Case& c : cases) EXPECT_EQ(desktop_display_name(c.host), c.shown) << c.host.value_or("<none>");
}

TEST(PairingAddresses, SkipVirtualLinksAndRankPrivateAddresses) {
  InterfaceEntry v6{"eth0", true, false, true, {}};
  v6.octets[0] = 0xfd;
  const std::vector<InterfaceEntry> entries = {
      v4("eth0", {10, 0, 0, 5}),
      v4("WLAN", {192, 168, 1, 20}),
      v4("Ethernet 2", {172, 20, 0, 3}),
      v4("Ethernet 2", {172, 20, 0, 3}),
      v4("Stunnel", {100, 64, 0, 9}),
      v4("eth1", {8, 8, 8, 8}),
      v4("lo", {127, 0, 0, 1}),
      v4("eth2", {169, 254, 3, 3}),
      v4("down0", {192, 168, 9, 9}, false),
      v4("ppp-link", {192, 168, 8, 8}, true, true),
      v4("docker0", {172, 17, 0, 1}),
      v4("Tun-Adapter", {10, 8, 0, 1}),
      v4("wg0", {10, 9, 0, 1}),
      v4("vEthernet (WSL)", {172, 30, 0, 1}),
      v4("vEthernet (Default Switch)", {172, 31, 0, 1}),
      v6,
  };
  EXPECT_EQ(select_pairing_addresses(entries, 50123),
            (std::vector<SocketAddress>{SocketAddress::v4({192, 168, 1, 20}, 50123), SocketAddress::v4({10, 0, 0, 5}, 50123),
                                        SocketAddress::v4({172, 20, 0, 3}, 50123),
                                        SocketAddress::v4({100, 64, 0, 9}, 50123)}));
}

PairingOffer sample_offer() {
  PairingOffer offer;
  offer.name = "Annas Büro & Co";
  offer.id = *pairing_id_from_hex("00112233445566778899aabbccddeeff");
  offer.key.fill(0xFB);
  offer.expires_at = 1'750'000'600;
  offer.app = wire::AppId::tavo;
  return offer;
}

TEST(PairingLink, IsTheSameTextAsNodesUrlSearchParams) {
  const PairingOffer offer = sample_offer();
  std::vector<SocketAddress> addresses = {
      SocketAddress::v4({8, 8, 8, 8}, 50123),     SocketAddress::v4({192, 168, 1, 20}, 50123),
      SocketAddress::v4({10, 0, 0, 5}, 80),       SocketAddress::v4({10, 0, 0, 5}, 50123),
      SocketAddress::v4({172, 16, 0, 1}, 50123),  SocketAddress::v4({100, 64, 0, 1}, 50123),
      SocketAddress::v4({192, 168, 1, 21}, 50123)};
  SocketAddress v6;
  v6.v6 = true;
  v6.octets = {0xfd, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  v6.port = 4000;
  addresses.insert(addresses.begin(), v6);
  const std::string link = pairing::pairing_link(offer, addresses);
  EXPECT_TRUE(link.starts_with("zarvo-remote://pair?v=2&app=tavo&name=Annas+B%C3%BCro+%26+Co&id=00112233445566778899aabbccddeeff&key="));
  EXPECT_NE(link.find("&addr=%5Bfd00%3A%3A1%5D%3A4000&addr=192.168.1.20%3A50123&addr=10.0.0.5%3A50123&addr=172.16.0.1%3A50123"),
            std::string::npos);
  EXPECT_EQ(link.find("192.168.1.21"), std::string::npos);

  const std::string script =
      "const p = new URLSearchParams();"
      "for (const [k, v] of [['v','2'],['app','tavo'],['name', process.argv[1]],['id','00112233445566778899aabbccddeeff'],"
      "['key', process.argv[2]],['exp','1750000600'],['addr','[fd00::1]:4000'],['addr','192.168.1.20:50123'],"
      "['addr','10.0.0.5:50123'],['addr','172.16.0.1:50123']]) p.append(k, v);"
      "process.stdout.write('zarvo-remote://pair?' + p.toString());";
  EXPECT_EQ(shell_output("node -e " + shell_word(script) + " " + shell_word(offer.name) + " " + shell_word(base64url_encode(offer.key))),
            link);
}

std::string text_of_length(std::size_t length) {
  std::string text = "zarvo-remote://pair?x=";
  while (text.size() + 2 <= length) text += "a%";
  if (text.size() < length) text += "a";
  return text;
}

class QrCodeTest : public ::testing::Test {
 protected:
  // The SVG's side in pixels and what zbarimg reads from it.
  std::pair<int, std::string> render(const std::string& svg) {
    std::ofstream(dir.path() / "code.svg") << svg;
    const std::string png = (dir.path() / "code.png").string();
    shell_output("rsvg-convert -o " + shell_word(png) + " " + shell_word((dir.path() / "code.svg").string()));
    std::string read = shell_output("zbarimg --raw -q " + shell_word(png));
    if (read.ends_with('\n')) read.pop_back();
    std::smatch side;
    std::regex_search(svg, side, std::regex("width=\"([0-9]+)\""));
    return {std::stoi(side[1]), read};
  }
  // The modules per side qrencode -l M gives the text.
  int expected_modules(const std::string& text) {
    const std::string rows = shell_output("qrencode -l M -m 0 -t ASCII -o - " + shell_word(text));
    return static_cast<int>(rows.substr(0, rows.find('\n')).size() / 2);
  }
  tavo_testing::TempDir dir;
};

TEST_F(QrCodeTest, DecodesToTheLinkWithQrencodesVersionAndModuleSize) {
  const std::string link = pairing::pairing_link(sample_offer(), {SocketAddress::v4({192, 168, 1, 20}, 50123)});
  struct Case {
    std::string text;
    int modules;  // 0: as qrencode says
    int module_pixels;
  };
  const Case cases[] = {{link, 0, 0}, {text_of_length(230), 61, 4}, {text_of_length(2331), 177, 2}};
  for (const Case& c : cases) {
    auto svg = pairing_qr_svg(c.text);
    ASSERT_TRUE(svg) << svg.error();
    const int modules = expected_modules(c.text);
    if (c.modules) {
      EXPECT_EQ(modules, c.modules);
    }
    const int pixels = std::max(1, (256 + modules + 7) / (modules + 8));
    if (c.module_pixels) {
      EXPECT_EQ(pixels, c.module_pixels);
    }
    const auto [side, read] = render(*svg);
    EXPECT_EQ(side, (modules + 8) * pixels);
    EXPECT_EQ(read, c.text);
  }
}

TEST_F(QrCodeTest, TextTooLongForVersionFortyFails) {
  auto svg = pairing_qr_svg(text_of_length(2332));
  ASSERT_FALSE(svg);
  EXPECT_FALSE(svg.error().empty());
}

}  // namespace
}  // namespace zarvo_remote::companion
