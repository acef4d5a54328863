#include <gtest/gtest.h>

#include "norr_plugin_updater/updater.hpp"

namespace norr_plugin_updater {
namespace {

zarvo_support::net::ParsedUrl url(const char* text) { return *zarvo_support::net::ParsedUrl::parse(text); }

UpdaterBuilder builder_with(std::vector<const char*> endpoints) {
  UpdaterBuilder builder;
  builder.app_name = "Tavo";
  builder.current_version = *tavo_core::SemVer::parse("0.19.2");
  for (const char* e : endpoints) builder.config.endpoints.push_back(url(e));
  builder.executable_path = "/opt/tavo/Tavo-x86_64.AppImage";
  return builder;
}

TEST(UpdaterBuild, KeepsConfiguredEndpointsInOrder) {
  auto updater = builder_with({"https://a.example/1", "https://b.example/2"}).build();
  ASSERT_TRUE(updater) << updater.error().text();
  ASSERT_EQ(updater->endpoints.size(), 2u);
  EXPECT_EQ(updater->endpoints[0].text(), "https://a.example/1");
  EXPECT_EQ(updater->endpoints[1].text(), "https://b.example/2");
  EXPECT_EQ(updater->arch, build_architecture());
  EXPECT_EQ(updater->extract_path, "/opt/tavo");
}

TEST(UpdaterBuild, FailsAsTheRulesSay) {
  struct Case {
    const char* name;
    std::optional<std::vector<const char*>> own_endpoints;
    std::vector<const char*> configured;
    const char* path;
    const char* error;  // nullptr: builds
  };
  const Case cases[] = {
      {"no endpoints", std::nullopt, {}, "/opt/tavo/tavo", "Updater does not have any endpoints set."},
      {"own empty list", std::vector<const char*>{}, {"https://a.example/1"}, "/opt/tavo/tavo",
       "Updater does not have any endpoints set."},
      {"own list", std::vector<const char*>{"https://own.example/"}, {}, "/opt/tavo/tavo", nullptr},
      {"bare file name", std::nullopt, {"https://a.example/1"}, "tavo", nullptr},
      {"root", std::nullopt, {"https://a.example/1"}, "/", "Failed to determine updater package extract path."},
      {"empty path", std::nullopt, {"https://a.example/1"}, "", "Failed to determine updater package extract path."},
  };
  for (const auto& c : cases) {
    auto builder = builder_with(c.configured);
    if (c.own_endpoints) {
      builder.endpoints.emplace();
      for (const char* e : *c.own_endpoints) builder.endpoints->push_back(url(e));
    }
    builder.executable_path = c.path;
    auto updater = std::move(builder).build();
    if (c.error == nullptr) {
      ASSERT_TRUE(updater) << c.name << ": " << updater.error().text();
    } else {
      ASSERT_FALSE(updater) << c.name;
      EXPECT_EQ(updater.error().text(), c.error) << c.name;
    }
  }
  auto bare = builder_with({"https://a.example/1"});
  bare.executable_path = "tavo";
  EXPECT_EQ(std::move(bare).build()->extract_path, "");
}

TEST(UpdaterBuild, ProgramPathIsTheAppImageWhenSet) {
  const auto path = running_program_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(running_program_path()->string(), path->string()) << "read once per process";
}

TEST(PlatformKeys, FollowTheBundleTypeAndTheOverride) {
  const auto arch = std::string(build_architecture());
  EXPECT_EQ(platform_keys(std::nullopt, arch, BundleType::appimage),
            (std::vector<std::string>{"linux-" + arch + "-appimage", "linux-" + arch}));
  EXPECT_EQ(platform_keys(std::nullopt, arch, BundleType::deb),
            (std::vector<std::string>{"linux-" + arch + "-deb", "linux-" + arch}));
  EXPECT_EQ(platform_keys(std::nullopt, arch, BundleType::none), (std::vector<std::string>{"linux-" + arch}));
  EXPECT_EQ(platform_keys(std::string("custom-key"), arch, BundleType::appimage),
            (std::vector<std::string>{"custom-key"}));
  EXPECT_EQ(installer_name(BundleType::none), "unknown");
  EXPECT_EQ(bundle_type_from_text("appimage"), BundleType::appimage);
  EXPECT_EQ(bundle_type_from_text("rpm"), BundleType::rpm);
  EXPECT_EQ(bundle_type_from_text("AppImage"), BundleType::none);
  EXPECT_EQ(bundle_type_from_text("none"), BundleType::none);
}

TEST(FillEndpoint, ReplacesBothSpellings) {
  const auto version = *tavo_core::SemVer::parse("1.0.0+7");
  struct Case {
    const char* endpoint;
    const char* filled;
  };
  const Case cases[] = {
      {"https://u.example/norr/{{target}}-{{arch}}/latest.json", "https://u.example/norr/linux-x86_64/latest.json"},
      {"https://u.example/norr/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/latest.json",
       "https://u.example/norr/linux-x86_64/latest.json"},
      {"https://u.example/{{current_version}}?v={{current_version}}&b={{bundle_type}}",
       "https://u.example/1.0.0%2B7?v=1.0.0%2B7&b=appimage"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_endpoint(c.endpoint, version, "linux", "x86_64", "appimage"), c.filled);
}

}  // namespace
}  // namespace norr_plugin_updater
