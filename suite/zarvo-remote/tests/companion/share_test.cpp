#include "zarvo_remote/companion/share.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tavo_testing/temp_dir.hpp"
#include "zarvo_remote/base64url.hpp"

namespace zarvo_remote::companion::share {
namespace {

namespace fs = std::filesystem;
using wire::AppId;

void put(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

class ShareTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ensure_folders(folder())); }
  fs::path folder() const { return dir.path() / "remote"; }
  tavo_testing::TempDir dir;
};

TEST_F(ShareTest, PublicKeysAreReadTrimmedAndStrictly) {
  seal::Key key{};
  key.fill(0x42);
  ASSERT_TRUE(write_public_key(folder(), AppId::tavo, key));
  EXPECT_EQ(base64url_encode(key), std::string(std::istreambuf_iterator<char>(std::ifstream(public_key_path(folder(), AppId::tavo)).rdbuf()), {}));
  put(public_key_path(folder(), AppId::ranvo), base64url_encode(key) + "\n");
  put(public_key_path(folder(), AppId::pelu), base64url_encode(key) + "=");
  EXPECT_EQ(read_public_key(folder(), AppId::ranvo), key);
  EXPECT_FALSE(read_public_key(folder(), AppId::pelu));
  EXPECT_EQ(apps_with_public_key(folder()), (std::vector<AppId>{AppId::ranvo, AppId::tavo}));

  ASSERT_TRUE(write_port(folder(), AppId::tavo, 40123));
  ASSERT_TRUE(write_port(folder(), AppId::pelu, 40124));
  EXPECT_EQ(app_ports(folder()), (std::vector<std::pair<AppId, std::uint16_t>>{{AppId::tavo, 40123}}));
  ASSERT_TRUE(remove_port(folder(), AppId::tavo));
  ASSERT_TRUE(remove_port(folder(), AppId::tavo));
  EXPECT_TRUE(app_ports(folder()).empty());
}

TEST_F(ShareTest, PortsAreTrimmedDecimalUpTo65535) {
  struct Case {
    std::string text;
    std::optional<std::uint16_t> port;
  };
  const Case cases[] = {{"0", 0}, {"65535", 65535}, {" 8080\n", 8080}, {"65536", std::nullopt},
                        {"-1", std::nullopt}, {"+80", 80}, {"++80", std::nullopt}, {"70000", std::nullopt}, {"ab", std::nullopt}, {"80a", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    put(folder() / "apps" / "ranvo.port", c.text);
    EXPECT_EQ(read_port(folder(), AppId::ranvo), c.port) << c.text;
  }
}

TEST_F(ShareTest, SealedFilesExistOnlyForHexIdsOfAtMostSixtyFourDigits) {
  EXPECT_EQ(sealed_path(folder(), std::string(64, 'A'), AppId::pelu),
            folder() / "sealed" / (std::string(64, 'A') + ".pelu"));
  EXPECT_FALSE(sealed_path(folder(), std::string(65, 'a'), AppId::pelu));
  EXPECT_FALSE(sealed_path(folder(), "", AppId::pelu));
  EXPECT_FALSE(sealed_path(folder(), "abcg", AppId::pelu));
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  auto refused = write_sealed(folder(), "../x", AppId::pelu, bytes);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid pairing id");

  ASSERT_TRUE(write_sealed(folder(), "ab12", AppId::pelu, bytes));
  ASSERT_TRUE(write_sealed(folder(), "ab12", AppId::ranvo, bytes));
  EXPECT_TRUE(sealed_waiting(folder(), "ab12", AppId::pelu));
  EXPECT_EQ(take_sealed(folder(), "ab12", AppId::pelu), bytes);
  EXPECT_FALSE(sealed_waiting(folder(), "ab12", AppId::pelu));
  EXPECT_FALSE(take_sealed(folder(), "ab12", AppId::pelu));
  remove_sealed(folder(), "ab12");
  EXPECT_TRUE(fs::is_empty(folder() / "sealed"));
}

}  // namespace
}  // namespace zarvo_remote::companion::share
