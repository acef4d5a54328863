#include "tavo_app/program/entry.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

namespace tavo_app::entry {
namespace {

TEST(BuildInfo, TheSwitchAnywhereAfterTheProgramPathCounts) {
  struct Case {
    std::vector<const char*> argv;
    bool requested;
  };
  const Case cases[] = {
      {{"tavo", "--build-info"}, true},
      {{"tavo", "--toggle", "--build-info"}, true},
      {{"tavo", "--build-info=1"}, false},
      {{"tavo", "--BUILD-INFO"}, false},
      {{"--build-info"}, false},  // the program path does not count
      {{"tavo"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(build_info_requested(static_cast<int>(c.argv.size()), c.argv.data()), c.requested) << c.argv.back();
}

TEST(BuildInfo, PrintsThreeLinesAndReportsAClosedPipe) {
  EXPECT_EQ(build_info_text(), "version=0.19.2\narch=x86_64\nos=linux\n");

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::FILE* out = ::fdopen(fds[1], "w");
  EXPECT_EQ(write_build_info(out), 0);
  std::fclose(out);
  char buffer[128] = {0};
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
  ::close(fds[0]);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), build_info_text());

  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);  // nobody reads
  out = ::fdopen(fds[1], "w");
  EXPECT_EQ(write_build_info(out), 1);
  std::fclose(out);
}

TEST(BuildInfo, WithoutTheSwitchTheRunFunctionRuns) {
  const char* argv[] = {"tavo", "--toggle"};
  bool ran = false;
  EXPECT_EQ(main_entry(2, const_cast<char**>(argv), [&](int, char**) {
              ran = true;
              return 5;
            }),
            0);
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tavo_app::entry
