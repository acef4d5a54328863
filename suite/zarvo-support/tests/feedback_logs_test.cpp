#include "zarvo_support/feedback/logs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using zarvo_support::feedback::collect_logs;

void write_aged(const fs::path& file, const std::string& text, std::chrono::seconds age) {
  ASSERT_FALSE(tavo_core::file_io::write_file(file, text));
  fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

// Lines of 100 bytes each (99 letters and a line feed), `count` of them.
std::string lines(std::size_t count, char letter) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += std::string(99, letter) + "\n";
  return text;
}

TEST(FeedbackLogs, OnlyRecentRegularFilesOldestFirst) {
  tavo_testing::TempDir dir;
  write_aged(dir.path() / "old.log", "old\n", std::chrono::hours(24 * 8));
  write_aged(dir.path() / "tavo.log.1", "earlier\n", std::chrono::hours(2));
  write_aged(dir.path() / "tavo.log", "recent\n", std::chrono::hours(1));
  fs::create_directory(dir.path() / "folder.log");
  fs::create_symlink(dir.path() / "tavo.log", dir.path() / "link.log");
  EXPECT_EQ(collect_logs(dir.path(), std::nullopt), "===== tavo.log.1 =====\nearlier\n\n===== tavo.log =====\nrecent\n");
  EXPECT_EQ(collect_logs(dir.path() / "missing", std::nullopt), "");
}

TEST(FeedbackLogs, TheBudgetKeepsFileEndsFromALineStart) {
  tavo_testing::TempDir dir;
  write_aged(dir.path() / "big.log", lines(6000, 'a'), std::chrono::minutes(5));
  const auto one = collect_logs(dir.path(), std::nullopt);
  EXPECT_LE(one.size(), 512000u);
  EXPECT_GT(one.size(), 511000u);
  ASSERT_TRUE(one.starts_with("===== big.log =====\n" + std::string(99, 'a') + "\n")) << "a whole line first";

  tavo_testing::TempDir two;
  write_aged(two.path() / "older.log", lines(3000, 'o'), std::chrono::minutes(10));
  write_aged(two.path() / "newer.log", lines(3000, 'n'), std::chrono::minutes(5));
  const auto both = collect_logs(two.path(), std::nullopt);
  const std::string newer = "===== newer.log =====\n" + lines(3000, 'n');
  ASSERT_TRUE(both.ends_with("\n" + newer)) << "the newer file whole, last";
  ASSERT_TRUE(both.starts_with("===== older.log =====\n" + std::string(99, 'o')));
  EXPECT_LE(both.size(), 512000u + 1);
}

TEST(FeedbackLogs, TheHomeFolderIsMasked) {
  tavo_testing::TempDir dir;
  write_aged(dir.path() / "tavo.log", "opened /home/ana/Documents/x.csv and /home/ana\n", std::chrono::minutes(1));
  EXPECT_EQ(collect_logs(dir.path(), fs::path("/home/ana")), "===== tavo.log =====\nopened ~/Documents/x.csv and ~\n");
  EXPECT_EQ(collect_logs(dir.path(), fs::path("/")), "===== tavo.log =====\nopened /home/ana/Documents/x.csv and /home/ana\n")
      << "a one-byte home masks nothing";
}

}  // namespace
