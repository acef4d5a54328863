#include <gtest/gtest.h>

#include "tavo_shell/assets.hpp"

namespace tavo_shell {
namespace {

TEST(AssetRequestPath, QueryFragmentSlashesAndEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", ""},
      {"", ""},
      {"/index.html", "index.html"},
      {"/assets/index-AbC.js?v=1#top", "assets/index-AbC.js"},
      {"/assets/index-AbC.js#a?b", "assets/index-AbC.js"},
      {"/assets/ind%65x-AbC.js", "assets/index-AbC.js"},
      {"/assets/%2e%2E", "assets/.."},
      {"/assets/", "assets"},
      {"/assets//", "assets/"},
      {"/a%zzb%4", "a%zzb%4"},
      {"/caf%C3%A9", "caf\xc3\xa9"},
      {"/x%FF", "x\xff"},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(asset_request_path(url), path) << url;
}

}  // namespace
}  // namespace tavo_shell
