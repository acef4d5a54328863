#include "zarvo_mcp/setup/installer/environment.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using tavo_testing::ScopedEnv;
using tavo_testing::TempDir;
using zarvo_mcp::setup::installer::Environment;

void make_file(const fs::path& path, fs::perms perms) {
  fs::create_directories(path.parent_path());
  ASSERT_FALSE(tavo_core::file_io::write_file(path, "#!/bin/sh\n"));
  fs::permissions(path, perms);
}

TEST(EnvironmentDetect, FoldersFollowTheVariables) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg_config, xdg_data, codex, claude, path;
    fs::path roaming, local;
    std::optional<fs::path> codex_home, claude_config_dir;
    std::optional<std::string> path_value;
  };
  const Case cases[] = {
      {"all unset", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "/h/.config",
       "/h/.local/share", std::nullopt, std::nullopt, std::nullopt},
      {"absolute XDG folders", "/x/config", "/x/data", "/c", "/cc", "/bin:/usr/bin", "/x/config", "/x/data",
       fs::path("/c"), fs::path("/cc"), "/bin:/usr/bin"},
      {"relative XDG folders count as unset", "rel/config", "rel/data", std::nullopt, std::nullopt, "", "/h/.config",
       "/h/.local/share", std::nullopt, std::nullopt, ""},
      {"empty values", "", "", "", "", "", "/h/.config", "/h/.local/share", std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv home("HOME", "/h");
    ScopedEnv config("XDG_CONFIG_HOME", c.xdg_config);
    ScopedEnv data("XDG_DATA_HOME", c.xdg_data);
    ScopedEnv codex("CODEX_HOME", c.codex);
    ScopedEnv claude("CLAUDE_CONFIG_DIR", c.claude);
    ScopedEnv path("PATH", c.path);
    const auto environment = Environment::detect();
    ASSERT_TRUE(environment);
    EXPECT_EQ(environment->home, fs::path("/h"));
    EXPECT_EQ(environment->roaming_dir, c.roaming);
    EXPECT_EQ(environment->local_dir, c.local);
    EXPECT_EQ(environment->codex_home, c.codex_home);
    EXPECT_EQ(environment->claude_config_dir, c.claude_config_dir);
    EXPECT_EQ(environment->path, c.path_value);
  }
}

TEST(EnvironmentDetect, WithoutHomeThePasswordDatabaseGivesTheFolder) {
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  for (const std::optional<std::string>& value : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    ScopedEnv home("HOME", value);
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    const auto environment = Environment::detect();
    ASSERT_TRUE(environment);
    EXPECT_EQ(environment->home, fs::path(entry->pw_dir));
    EXPECT_EQ(environment->roaming_dir, fs::path(entry->pw_dir) / ".config");
  }
}

TEST(EnvironmentFindOnPath, FindsExecutableFilesOnlyAndSkipsEmptyEntries) {
  TempDir dir;
  const fs::path bin = dir.path() / "bin";
  make_file(bin / "tool", fs::perms::owner_all);
  make_file(bin / "plain", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(bin / "folder");
  fs::create_symlink(bin / "tool", bin / "linked");
  fs::create_symlink(dir.path() / "nowhere", bin / "dangling");
  // A program in the current folder must not be found through an empty entry.
  make_file(dir.path() / "here", fs::perms::owner_all);
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir.path());

  struct Case {
    std::optional<std::string> path;
    const char* command;
    bool found;
  };
  const std::string b = bin.string();
  const Case cases[] = {
      {b, "tool", true},
      {b, "linked", true},
      {"/nonexistent:" + b, "tool", true},
      {b, "plain", false},
      {b, "folder", false},
      {b, "dangling", false},
      {b, "", false},
      {std::nullopt, "tool", false},
      {"", "here", false},
      {"::" + b + ":", "here", false},
      {"/nonexistent", "tool", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path.value_or("<unset>")) + " " + c.command);
    Environment environment;
    environment.path = c.path;
    EXPECT_EQ(environment.find_on_path(c.command), c.found);
  }
  fs::current_path(old_cwd);
}

}  // namespace
