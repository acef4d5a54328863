#include "tavo_core/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tavo_testing/process_gone.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/wait_until.hpp"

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

namespace tavo_core::child_process {
namespace {

TEST(ChildProcessOptions, EnvironmentFolderInputAndErrorsReachTheChild) {
  tavo_testing::TempDir dir;
  Options options;
  options.environment = std::vector<std::string>{"ONLY=this", "PATH=/usr/bin:/bin"};
  options.folder = dir.path();
  options.input = std::string("line one\nline two");
  options.capture_errors = true;
  const auto done = run({"/bin/sh", "-c", "printf '%s|%s|' \"$ONLY\" \"$(pwd)\"; cat; echo oops >&2; exit 3"}, options);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->end, End::exited);
  EXPECT_EQ(done->exit_code, 3);
  EXPECT_EQ(done->output, "this|" + dir.path().string() + "|line one\nline two");
  EXPECT_EQ(done->errors, "oops\n");
}

TEST(ChildProcessOptions, AFolderThatCannotBeEnteredIsAnError) {
  Options options;
  options.folder = "/nonexistent/folder";
  EXPECT_FALSE(run({"/bin/true"}, options).has_value());
}

TEST(ChildProcessOptions, TheChildGetsOnlyItsStandardStreamsAndAGroupOfItsOwn) {
  // A descriptor without close-on-exec, as another library might leave one.
  const int base = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int stray = ::fcntl(base, F_DUPFD, 50);
  ::close(base);
  ASSERT_GE(stray, 50);
  const auto done = run({"/bin/sh", "-c", "ls /proc/self/fd | sort -n | tr '\\n' ' '; echo; echo $$; ps -o pgid= -p $$"}, Options{});
  ::close(stray);
  ASSERT_TRUE(done.has_value());
  std::istringstream lines(done->output);
  std::string fds;
  std::getline(lines, fds);
  pid_t shell = 0, group = 0;
  lines >> shell >> group;
  // ls holds one descriptor more (3) while it reads the folder; nothing else is open.
  EXPECT_EQ(fds, "0 1 2 3 ");
  EXPECT_EQ(group, shell);
  EXPECT_NE(group, ::getpgrp());
}

TEST(ChildProcessOptions, ATimeOutKillsTheChildAndWhatItStarted) {
  tavo_testing::TempDir dir;
  const auto pid_file = dir.path() / "grandchild";
  Options options;
  options.time_limit = std::chrono::milliseconds(300);
  const std::string script = "sleep 60 & echo $! > '" + pid_file.string() + "'; wait";
  const auto done = run({"/bin/sh", "-c", script}, options);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->end, End::timed_out);
  std::ifstream in(pid_file);
  pid_t grandchild = 0;
  in >> grandchild;
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(tavo_testing::wait_until([&] { return tavo_testing::process_gone(grandchild); }));
}

TEST(ChildProcessOptions, ACancelEndsTheRunAtOnce) {
  std::stop_source stop;
  Options options;
  options.cancel = stop.get_token();
  std::optional<Result<Finished, std::error_code>> done;
  std::thread runner([&] { done.emplace(run({"/bin/sleep", "60"}, options)); });
  stop.request_stop();
  runner.join();
  ASSERT_TRUE(done && done->has_value());
  EXPECT_EQ((*done)->end, End::cancelled);
}

TEST(ChildProcessOptions, LargeInputAndOutputAndAChildThatReadsNothing) {
  Options options;
  options.input = std::string(10 * 1024 * 1024, 'x');
  const auto echoed = run({"/bin/cat"}, options);
  ASSERT_TRUE(echoed.has_value());
  EXPECT_EQ(echoed->output.size(), options.input->size());
  // The input pipe breaks; this process must not die of SIGPIPE.
  const auto ignored = run({"/bin/true"}, options);
  ASSERT_TRUE(ignored.has_value());
  EXPECT_EQ(ignored->exit_code, 0);
}

}  // namespace
}  // namespace tavo_core::child_process
