#include "zarvo_remote/companion/switch.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace zarvo_remote::companion {
namespace {

namespace fs = std::filesystem;

TEST(CompanionSwitch, OnCreatesTheFolderAndTheMarkerOffDeletesOnlyTheMarker) {
  tavo_testing::TempDir dir;
  const fs::path folder = dir.path() / "container" / "remote";
  EXPECT_FALSE(enabled_marker_present(folder));
  ASSERT_TRUE(set_enabled(folder, true));
  EXPECT_EQ(*tavo_core::file_io::read_file(folder / "enabled"), "on\n");
  EXPECT_TRUE(enabled_marker_present(folder));
  std::ofstream(folder / "enabled", std::ios::trunc).close();
  EXPECT_TRUE(enabled_marker_present(folder));
  ASSERT_TRUE(set_enabled(folder, false));
  ASSERT_TRUE(set_enabled(folder, false));
  EXPECT_FALSE(enabled_marker_present(folder));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(CompanionSwitch, AFolderNamedEnabledIsOffAndCannotBeSwitchedOn) {
  tavo_testing::TempDir dir;
  fs::create_directories(dir.path() / "enabled");
  EXPECT_FALSE(enabled_marker_present(dir.path()));
  EXPECT_FALSE(set_enabled(dir.path(), true));
}

}  // namespace
}  // namespace zarvo_remote::companion
