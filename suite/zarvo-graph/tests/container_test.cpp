#include "zarvo_graph/core_store/container.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.hpp"

namespace zarvo_graph::core_store {
namespace {

using zarvo_graph::testing::ScopedEnv;
using zarvo_graph::testing::TempDir;

TEST(Container, ResolvesTheVariableOrTheDefault) {
  ScopedEnv data_home("XDG_DATA_HOME", "/data/home");
  {
    ScopedEnv var("ZARVO_CONTAINER_DIR", "relative/zc");
    EXPECT_EQ(*container_dir(), std::filesystem::path("relative/zc"));
  }
  for (auto value : {std::optional<std::string>(""), std::optional<std::string>()}) {
    ScopedEnv var("ZARVO_CONTAINER_DIR", value);
    EXPECT_EQ(*container_dir(), std::filesystem::path("/data/home/zarvo"));
  }
}

TEST(Container, DefaultFallsBackToTheHomeFolder) {
  ScopedEnv home("HOME", "/home/u");
  for (auto value : {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("rel")}) {
    ScopedEnv data_home("XDG_DATA_HOME", value);
    EXPECT_EQ(default_container_dir(), std::filesystem::path("/home/u/.local/share/zarvo"));
  }
}

TEST(Container, ComparesWithTheDefaultComponentByComponent) {
  ScopedEnv data_home("XDG_DATA_HOME", "/data/home");
  struct Case {
    const char* dir;
    bool same;
  };
  const Case cases[] = {
      {"/data/home/zarvo", true},     {"/data/home/zarvo/", true},       {"//data//home/./zarvo", true},
      {"/data/Home/zarvo", false},    {"/data/home/x/../zarvo", false},  {"data/home/zarvo", false},
      {"/data/home/zarvo/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_default_container_dir(c.dir), c.same) << c.dir;
}

TEST(Container, BuildsTheFixedLocations) {
  const std::filesystem::path c = "/c";
  EXPECT_EQ(runtime_dir(c), "/c/runtime");
  EXPECT_EQ(cursors_dir(c), "/c/cursors");
  EXPECT_EQ(ai_sessions_dir(c), "/c/ai-sessions");
  EXPECT_EQ(core_db_path(c), "/c/core.sqlite");
  EXPECT_EQ(projection_db_path(c, "core"), "/c/core.projection.sqlite");
  EXPECT_EQ(projection_db_path(c, "vux"), "/c/vux.projection.sqlite");
}

TEST(Container, EnsureCreatesMissingFoldersAndAcceptsLinksToFolders) {
  TempDir tmp;
  const auto deep = tmp.path() / "a" / "b" / "zarvo";
  ASSERT_TRUE(ensure_container_dir(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_TRUE(ensure_container_dir(deep));  // already there

  std::filesystem::create_directory_symlink(deep, tmp.path() / "link");
  ASSERT_TRUE(ensure_container_dir(tmp.path() / "link"));
  EXPECT_TRUE(std::filesystem::is_empty(deep));
}

TEST(Container, EnsureRefusesFilesAndDanglingLinks) {
  TempDir tmp;
  std::ofstream(tmp.path() / "file") << "x";
  std::filesystem::create_symlink(tmp.path() / "missing", tmp.path() / "dangling");
  for (const char* name : {"file", "dangling"}) {
    auto result = ensure_container_dir(tmp.path() / name);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().kind(), GraphError::Kind::Io);
    EXPECT_EQ(result.error().io_error(), std::errc::file_exists) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "missing"));
}

}  // namespace
}  // namespace zarvo_graph::core_store
