#include "tavo_core/child_process.hpp"

#include <gtest/gtest.h>

namespace tavo_core::child_process {
namespace {

TEST(ChildProcess, CollectsOutputAndExitCode) {
  const auto done = run({"printf", "%s|%s", "a b", "$HOME;`x`"});
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->exit_code, 0);
  EXPECT_EQ(done->output, "a b|$HOME;`x`");  // arguments reach the program unchanged, no shell
  const auto failed = run({"false"});
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->exit_code, 1);
}

TEST(ChildProcess, AMissingProgramIsAnError) {
  const auto missing = run({"tavo-no-such-program-here"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(run({}).has_value());
}

}  // namespace
}  // namespace tavo_core::child_process
