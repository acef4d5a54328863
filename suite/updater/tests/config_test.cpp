#include "norr_plugin_updater/config.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace norr_plugin_updater {
namespace {

using nlohmann::json;

constexpr char kKey[] = "dW50cnVzdGVk";

TEST(UpdaterConfig, OnlyAKeyTakesEveryDefault) {
  const auto config = decode_config(json{{"pubkey", kKey}});
  ASSERT_TRUE(config) << config.error();
  EXPECT_TRUE(config->endpoints.empty());
  EXPECT_EQ(config->pubkey, kKey);
  EXPECT_FALSE(config->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(config->dangerous_accept_invalid_certs);
  EXPECT_FALSE(config->dangerous_accept_invalid_hostnames);
  EXPECT_FALSE(config->require_signed_version);
  EXPECT_FALSE(config->allow_downgrades);
  EXPECT_FALSE(config->windows);
  EXPECT_EQ(install_mode(*config), WindowsUpdateInstallMode::passive);
}

TEST(UpdaterConfig, RefusesAndAcceptsAsTheRulesSay) {
  struct Case {
    const char* name;
    json section;
    const char* error;  // nullptr: decodes
  };
  const auto with_key = [](json extra) {
    extra["pubkey"] = kKey;
    return extra;
  };
  const Case cases[] = {
      {"no key", json{{"endpoints", json::array()}, {"requireSignedVersion", true}}, "missing field `pubkey`"},
      {"not an object", json::array(), "invalid type: sequence, expected struct Config"},
      {"both downgrade keys", with_key({{"allowDowngrades", true}, {"allow-downgrades", true}}),
       "duplicate field `allowDowngrades`"},
      {"Quiet", with_key({{"windows", {{"installMode", "Quiet"}}}}),
       "unknown variant `Quiet`, expected one of `basicUi`, `quiet`, `passive`"},
      {"install-mode quiet", with_key({{"windows", {{"install-mode", "quiet"}}}}), nullptr},
      {"string true", with_key({{"requireSignedVersion", "true"}}), "invalid type: string \"true\", expected a boolean"},
      {"http", with_key({{"endpoints", {"http://updates.example/latest.json"}}}),
       "The configured updater endpoint must use a secure protocol like `https`."},
      {"http allowed", with_key({{"endpoints", {"http://updates.example/latest.json"}},
                                 {"dangerousInsecureTransportProtocol", true}}),
       nullptr},
      {"HTTPS", with_key({{"endpoints", {"HTTPS://updates.example/latest.json"}}}), nullptr},
      {"empty endpoints", with_key({{"endpoints", json::array()}}), nullptr},
      {"null endpoints", with_key({{"endpoints", nullptr}}), "invalid type: null, expected a sequence"},
      {"number endpoint", with_key({{"endpoints", {5}}}), "invalid type: integer `5`, expected a string"},
      {"pubkey number", json{{"pubkey", 5}}, "invalid type: integer `5`, expected a string"},
      {"windows text", with_key({{"windows", "x"}}), "invalid type: string \"x\", expected struct WindowsConfig"},
      {"args not strings", with_key({{"windows", {{"installerArgs", {true}}}}}),
       "invalid type: boolean `true`, expected a string"},
      {"blank key", json{{"pubkey", "  "}}, nullptr},
  };
  for (const auto& c : cases) {
    const auto config = decode_config(c.section);
    if (c.error == nullptr) {
      EXPECT_TRUE(config) << c.name << ": " << config.error();
    } else {
      ASSERT_FALSE(config) << c.name;
      EXPECT_EQ(config.error(), c.error) << c.name;
    }
  }
}

TEST(UpdaterConfig, AlternativeKeysAndWindowsForms) {
  const auto alternative = decode_config(json{{"pubkey", kKey},
                                              {"allow-downgrades", true},
                                              {"require-signed-version", true},
                                              {"dangerous-accept-invalid-certs", true},
                                              {"dangerous-accept-invalid-hostnames", true},
                                              {"windows", {{"installer-args", {"/D=1"}}, {"install-mode", "quiet"}}}});
  ASSERT_TRUE(alternative) << alternative.error();
  EXPECT_TRUE(alternative->allow_downgrades);
  EXPECT_TRUE(alternative->require_signed_version);
  EXPECT_TRUE(alternative->dangerous_accept_invalid_certs);
  EXPECT_TRUE(alternative->dangerous_accept_invalid_hostnames);
  ASSERT_TRUE(alternative->windows);
  EXPECT_EQ(alternative->windows->installer_args, std::vector<std::string>{"/D=1"});
  EXPECT_EQ(install_mode(*alternative), WindowsUpdateInstallMode::quiet);

  for (const json& windows : {json(nullptr), json::object()}) {
    const auto config = decode_config(json{{"pubkey", kKey}, {"windows", windows}});
    ASSERT_TRUE(config) << windows.dump();
    EXPECT_EQ(install_mode(*config), WindowsUpdateInstallMode::passive);
    EXPECT_TRUE(!config->windows || config->windows->installer_args.empty());
  }
}

TEST(UpdaterConfig, MisspeltKeysAreSkipped) {
  const auto config = decode_config(json{{"pubkey", kKey}, {"allowDowngrade", true}, {"RequireSignedVersion", true}});
  ASSERT_TRUE(config);
  EXPECT_FALSE(config->allow_downgrades);
  EXPECT_FALSE(config->require_signed_version);
}

TEST(UpdaterConfig, KeepsEndpointsInOrderAsParsedUrls) {
  const auto config = decode_config(json{
      {"pubkey", kKey},
      {"endpoints", {"https://a.example/norr/{{target}}-{{arch}}/latest.json", "https://b.example/x?v={{current_version}}"}}});
  ASSERT_TRUE(config) << config.error();
  ASSERT_EQ(config->endpoints.size(), 2u);
  EXPECT_EQ(config->endpoints[0].host(), "a.example");
  EXPECT_NE(config->endpoints[0].text().find("target"), std::string::npos);
  EXPECT_EQ(config->endpoints[1].host(), "b.example");
  EXPECT_FALSE(decode_config(json{{"pubkey", kKey}, {"endpoints", {"not a url"}}}));
}

}  // namespace
}  // namespace norr_plugin_updater
