#include "tavo_app/process/config.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tavo_app/context/app_context.hpp"
#include "norr_plugin_updater/config.hpp"
#include "tavo_app/process/build_record.hpp"
#include "tavo_app/updater/read_config.hpp"

namespace tavo_app::context {
namespace {

TEST(ContextConfig, HoldsTheIdentityAndDeclaresNoWindow) {
  auto context = generate_context(nullptr);
  ASSERT_TRUE(context) << context.error();
  const ContextConfig& c = context->config;
  EXPECT_EQ(c.display_name, "Tavo");
  EXPECT_EQ(c.executable_name, "tavo");
  EXPECT_EQ(c.version, "0.19.2");
  EXPECT_EQ(c.bundle_identifier, "app.quabil.tavo");
  EXPECT_NE(c.bundle_identifier, "app.quabil.tavo.spike");
  EXPECT_TRUE(c.windows.empty());
  EXPECT_FALSE(c.tray_icon);
  EXPECT_EQ(c.front_end_folder, "../dist");
  EXPECT_EQ(c.package_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                        "icons/icon.ico", "icons/icon.png"}));
  EXPECT_EQ(c.extra_programs, std::vector<std::string>{"binaries/zarvo-mcp"});
  EXPECT_TRUE(context->plugin_scripts.empty());
  EXPECT_TRUE(context->manifests.count("__app-acl__"));
}

TEST(ContextConfig, PoliciesAreTheExactTextsAndDifferOnlyInConnectSrc) {
  auto c = make_config();
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->production_policy && c->development_policy);
  EXPECT_EQ(c->production_policy->size(), 253u);
  EXPECT_EQ(c->development_policy->size(), 295u);
  std::string widened = *c->production_policy;
  const std::string from = "connect-src ipc: http://ipc.localhost;";
  widened.replace(widened.find(from), from.size(),
                  "connect-src ipc: http://ipc.localhost http://localhost:1420 ws://localhost:1420;");
  EXPECT_EQ(widened, *c->development_policy);
}

TEST(ContextConfig, TheDevelopmentUrlIsParsedAndEndsInASlash) {
  auto c = make_config();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->development_server_url.scheme, "http");
  EXPECT_EQ(c->development_server_url.host, "localhost");
  EXPECT_EQ(c->development_server_url.port, 1420);
  EXPECT_EQ(c->development_server_url.text(), "http://localhost:1420/");
  EXPECT_FALSE(ParsedUrl::parse("localhost:1420"));
  EXPECT_FALSE(ParsedUrl::parse("http://localhost:99999/"));
}

TEST(ContextConfig, PluginSettingsHoldExactlyDeepLinkAndUpdater) {
  auto c = make_config();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->plugin_settings.names(), (std::vector<std::string>{"deep-link", "updater"}));
  EXPECT_EQ(c->plugin_settings.find("global-shortcut"), nullptr);
  const nlohmann::json* deep_link = c->plugin_settings.find("deep-link");
  ASSERT_NE(deep_link, nullptr);
  EXPECT_EQ(*deep_link, nlohmann::json::parse(R"({"desktop": {"schemes": ["tavo"]}})"));

  const nlohmann::json* updater = c->plugin_settings.find("updater");
  ASSERT_NE(updater, nullptr);
  EXPECT_EQ(updater->at("requireSignedVersion"), true);
  const std::string endpoint = updater->at("endpoints").at(0).get<std::string>();
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
  EXPECT_NE(endpoint.find("/norr/{{target}}-{{arch}}/latest.json"), std::string::npos);  // kept literally
  EXPECT_EQ(updater->at("pubkey").get<std::string>().size(), 152u);
}

TEST(ContextConfig, TheShippedUpdaterSectionDecodes) {
  auto c = make_config();
  ASSERT_TRUE(c);
  const auto config = norr_plugin_updater::decode_config(*c->plugin_settings.find("updater"));
  ASSERT_TRUE(config) << config.error();
  ASSERT_EQ(config->endpoints.size(), 1u);
  EXPECT_EQ(config->endpoints[0].scheme(), "https");
  EXPECT_EQ(config->endpoints[0].host(), update_host());
  EXPECT_NE(config->endpoints[0].text().find("/norr/"), std::string::npos);
  EXPECT_EQ(config->pubkey, update_public_key());
  EXPECT_TRUE(config->require_signed_version);
  EXPECT_FALSE(config->allow_downgrades);
  EXPECT_FALSE(config->dangerous_accept_invalid_certs);
  EXPECT_FALSE(config->dangerous_accept_invalid_hostnames);
  EXPECT_FALSE(config->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(config->windows);
}

TEST(ContextConfig, PackageVersionIsParsedFromTheVersionText) {
  auto p = make_package_meta();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, "Tavo");
  EXPECT_EQ(p->version, (SemVer{0, 19, 2, "", ""}));
  EXPECT_EQ(p->authors, "");
  EXPECT_EQ(p->description.size(), 144u);
  EXPECT_EQ(p->package_name, "tavo-app");
  EXPECT_FALSE(SemVer::parse("0.19"));
  EXPECT_FALSE(SemVer::parse("01.2.3"));
  EXPECT_EQ(SemVer::parse("1.2.3-rc.1+b5")->pre, "rc.1");
}

TEST(UpdaterConfig, NeedsAPublicKeyAndEndpoints) {
  auto c = make_config();
  ASSERT_TRUE(c);
  EXPECT_TRUE(updater::read_config(*c));

  struct Case {
    const char* name;
    const char* updater;  // nullptr: no entry
  };
  const Case cases[] = {
      {"no entry", nullptr},
      {"not an object", R"(["x"])"},
      {"blank key", R"({"pubkey": " \t ", "endpoints": ["https://u/x"]})"},
      {"key of another kind", R"({"pubkey": 5, "endpoints": ["https://u/x"]})"},
      {"no key", R"({"endpoints": ["https://u/x"]})"},
      {"empty endpoints", R"({"pubkey": "k", "endpoints": []})"},
      {"endpoints not a list", R"({"pubkey": "k", "endpoints": "https://u/x"})"},
  };
  for (const auto& k : cases) {
    std::map<std::string, nlohmann::json, std::less<>> entries;
    if (k.updater) entries["updater"] = nlohmann::json::parse(k.updater);
    ContextConfig changed = *c;
    changed.plugin_settings = PluginSettings::from(std::move(entries));
    EXPECT_FALSE(updater::read_config(changed)) << k.name;
  }
}

}  // namespace
}  // namespace tavo_app::context
