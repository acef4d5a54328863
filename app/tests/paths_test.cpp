#include "tavo_app/process/paths.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>

#include "test_support.hpp"

using tavo_app::paths::AppPaths;
using tavo_testing::ScopedEnv;
using tavo_app::paths::KnownFolders;
using tavo_app::paths::PlatformFamily;
namespace fs = std::filesystem;

namespace {

tavo_app::paths::EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace

TEST(AppPaths, DefaultsPerFamilyAndMissingFolders) {
  const KnownFolders both{fs::path("/L"), fs::path("/R")};
  struct Case {
    PlatformFamily family;
    KnownFolders known;
    fs::path data, config;
  };
  const std::vector<Case> cases = {
      {PlatformFamily::linux_family, both, "/L/tavo", "/R/tavo"},
      {PlatformFamily::windows_family, both, "/L/tavo", "/R/tavo"},
      {PlatformFamily::macos_family, both, "/L/tavo", "/R/app.quabil.tavo"},
      {PlatformFamily::linux_family, {std::nullopt, fs::path("/R")}, "./tavo", "/R/tavo"},
      {PlatformFamily::linux_family, {fs::path("/L"), std::nullopt}, "/L/tavo", "/L/tavo/config"},
      {PlatformFamily::linux_family, {}, "./tavo", "./tavo/config"},
  };
  for (const auto& c : cases) {
    auto paths = AppPaths::defaults(c.family, c.known);
    EXPECT_EQ(paths.data_dir, c.data);
    EXPECT_EQ(paths.config_dir, c.config);
  }
}

TEST(AppPaths, EnvironmentOverridesFolders) {
  const KnownFolders both{fs::path("/L"), fs::path("/R")};
  const KnownFolders no_roaming{fs::path("/L"), std::nullopt};
  struct Case {
    KnownFolders known;
    std::map<std::string, std::string> env;
    fs::path data, config;
  };
  const std::vector<Case> cases = {
      {both, {}, "/L/tavo", "/R/tavo"},
      {both, {{"TAVO_DATA_DIR", ""}, {"TAVO_CONFIG_DIR", ""}}, "/L/tavo", "/R/tavo"},
      {both, {{"TAVO_DATA_DIR", "/d"}}, "/d", "/R/tavo"},
      {no_roaming, {{"TAVO_DATA_DIR", "/d"}}, "/d", "/d/config"},
      {both, {{"TAVO_DATA_DIR", "rel/d "}, {"TAVO_CONFIG_DIR", " c"}}, "rel/d ", " c"},
      {KnownFolders{}, {}, "./tavo", "./tavo/config"},
  };
  for (const auto& c : cases) {
    auto paths = AppPaths::resolve_from(c.known, env_of(c.env));
    EXPECT_EQ(paths.data_dir, c.data);
    EXPECT_EQ(paths.config_dir, c.config);
  }
}

TEST(AppPaths, KnownFoldersFollowXdgThenHome) {
  ScopedEnv home("HOME", "/home/u");
  {
    ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
    ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
    auto known = tavo_app::paths::app_data_known_folders();
    EXPECT_EQ(known.local, fs::path("/xdg/data"));
    EXPECT_EQ(known.roaming, fs::path("/xdg/config"));
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "");
    ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
    auto known = tavo_app::paths::app_data_known_folders();
    EXPECT_EQ(known.local, fs::path("/home/u/.local/share"));
    EXPECT_EQ(known.roaming, fs::path("/home/u/.config"));
  }
  {
    ScopedEnv no_home("HOME", std::nullopt);
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    auto known = tavo_app::paths::app_data_known_folders();
    EXPECT_FALSE(known.local.has_value());
    EXPECT_FALSE(known.roaming.has_value());
  }
}

TEST(AppPaths, ResolveReadsTheProcessEnvironment) {
  ScopedEnv data("TAVO_DATA_DIR", "/tmp/tavo-data");
  ScopedEnv config("TAVO_CONFIG_DIR", "/tmp/tavo-config");
  auto paths = AppPaths::resolve();
  EXPECT_EQ(paths.data_dir, fs::path("/tmp/tavo-data"));
  EXPECT_EQ(paths.config_dir, fs::path("/tmp/tavo-config"));
}

TEST(AppPaths, DerivedLocations) {
  AppPaths paths{"/d", "/c"};
  EXPECT_EQ(paths.store_file(), fs::path("/d/tavo.sqlite"));
  EXPECT_EQ(paths.state_file(), fs::path("/d/state.json"));
  EXPECT_EQ(paths.settings_file(), fs::path("/c/settings.json"));
  EXPECT_EQ(paths.logs_dir(), fs::path("/d/logs"));
  EXPECT_EQ(paths.log_file(), fs::path("/d/logs/tavo.log"));
  EXPECT_EQ(paths.backups_dir(), fs::path("/d/backups"));
}

TEST(AppPaths, EnsureDirsCreatesFoldersInOrder) {
  tavo_app::testing::TempDir tmp;
  AppPaths paths{tmp.path() / "a" / "data", tmp.path() / "b" / "config"};
  ASSERT_TRUE(paths.ensure_dirs().has_value());
  for (const auto& dir : {paths.data_dir, paths.config_dir, paths.logs_dir(), paths.data_dir / "recovery"}) {
    EXPECT_TRUE(fs::is_directory(dir)) << dir;
  }
  tavo_app::testing::write_file(paths.log_file(), "kept");
  EXPECT_TRUE(paths.ensure_dirs().has_value()) << "existing folders are fine";
  EXPECT_EQ(tavo_app::testing::read_file(paths.log_file()), "kept");

  AppPaths blocked{tmp.path() / "file", tmp.path() / "never"};
  tavo_app::testing::write_file(blocked.data_dir, "x");
  auto result = blocked.ensure_dirs();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error());
  EXPECT_FALSE(fs::exists(blocked.config_dir)) << "stops before the config folder";
}
