#include "tavo_app/process/logging.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "tavo_core/file_io.hpp"
#include "test_support.hpp"

namespace tavo_app::logging {
namespace {

namespace fs = std::filesystem;

// Runs the body in a child process with standard output going to a file, as a fresh program
// would (the pipeline is process-wide and set once); returns the child's exit status.
int in_child(const fs::path& console, const std::function<void()>& body) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    body();
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

std::string read(const fs::path& path) { return tavo_core::file_io::read_file(path).value_or(""); }

class LoggingSetup : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  paths::AppPaths paths_{dir_.path() / "data", dir_.path() / "config"};
  fs::path console_ = dir_.path() / "console.txt";
};

TEST_F(LoggingSetup, ConsoleWithoutTargetFileWithTargetAndTheFilterFromTavoLog) {
  in_child(console_, [&] {
    ::setenv("TAVO_LOG", "debug", 1);
    ::setenv("NO_COLOR", "1", 1);
    init_logging(paths_);
    tavo_core::log::debug("tavo_app", "shutdown: event loop exit");
    tavo_core::log::trace("tavo_app", "too fine");
  });
  const std::string console = read(console_);
  const std::string file = read(paths_.log_file());
  EXPECT_NE(console.find("DEBUG shutdown: event loop exit\n"), std::string::npos) << console;
  EXPECT_EQ(console.find("tavo_app:"), std::string::npos);
  EXPECT_EQ(console.find('\x1b'), std::string::npos);
  EXPECT_NE(file.find("DEBUG tavo_app: shutdown: event loop exit\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("too fine"), std::string::npos);
}

TEST_F(LoggingSetup, AnInvalidFilterFallsBackToInfoAndColoursStayOnTheConsoleOnly) {
  in_child(console_, [&] {
    ::setenv("TAVO_LOG", "tavo_app=loud", 1);
    ::unsetenv("NO_COLOR");
    init_logging(paths_);
    tavo_core::log::debug("tavo_app", "hidden");
    tavo_core::log::info("tavo_app", "shown");
  });
  const std::string console = read(console_);
  const std::string file = read(paths_.log_file());
  EXPECT_EQ(console.find("hidden"), std::string::npos);
  EXPECT_NE(console.find("shown"), std::string::npos);
  EXPECT_NE(console.find('\x1b'), std::string::npos);
  EXPECT_EQ(file.find('\x1b'), std::string::npos);
  EXPECT_NE(file.find(" INFO tavo_app: shown"), std::string::npos);
}

TEST_F(LoggingSetup, ALogLargerThanFiveMebibytesIsRotatedAtStart) {
  fs::create_directories(paths_.logs_dir());
  testing::write_file(paths_.log_file(), std::string(kRotateThreshold + 1, 'a'));
  testing::write_file(paths_.log_file().string() + ".1", "older");
  in_child(console_, [&] {
    init_logging(paths_);
    tavo_core::log::info("tavo_app", "Tavo 0.19.2 starting");
  });
  EXPECT_EQ(fs::file_size(paths_.log_file().string() + ".1"), kRotateThreshold + 1);
  const std::string fresh = read(paths_.log_file());
  EXPECT_NE(fresh.substr(0, fresh.find('\n')).find(" INFO tavo_app: Tavo 0.19.2 starting"), std::string::npos) << fresh;
}

TEST_F(LoggingSetup, ALogOfExactlyFiveMebibytesIsAppendedTo) {
  fs::create_directories(paths_.logs_dir());
  testing::write_file(paths_.log_file(), std::string(kRotateThreshold, 'a'));
  in_child(console_, [&] {
    init_logging(paths_);
    tavo_core::log::info("tavo_app", "appended");
  });
  EXPECT_FALSE(fs::exists(paths_.log_file().string() + ".1"));
  EXPECT_GT(fs::file_size(paths_.log_file()), kRotateThreshold);
}

TEST_F(LoggingSetup, WithoutAUsableLogFolderTheConsoleStillLogs) {
  testing::write_file(dir_.path() / "blocker", "a file where the data folder should be");
  paths::AppPaths blocked{dir_.path() / "blocker" / "data", dir_.path() / "config"};
  const int status = in_child(console_, [&] {
    init_logging(blocked);
    tavo_core::log::info("tavo_app", "still here");
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(read(console_).find("still here"), std::string::npos);
}

TEST_F(LoggingSetup, APanicInANamedThreadIsReportedWithItsBacktrace) {
  const int status = in_child(console_, [&] {
    ::setenv("NO_COLOR", "1", 1);
    init_logging(paths_);
    install_panic_report();
    std::thread worker([] {
      pthread_setname_np(pthread_self(), "tavo-nudge");
      throw std::runtime_error("nudge state broken");
    });
    worker.join();
  });
  EXPECT_TRUE(WIFSIGNALED(status));
  const std::string file = read(paths_.log_file());
  EXPECT_NE(file.find("ERROR tavo_app: panic in thread 'tavo-nudge' at unknown location: nudge state broken\n"),
            std::string::npos)
      << file;
}

TEST(LoggingEnv, NoColorNeedsANonEmptyText) {
  EXPECT_TRUE(colour_from(std::nullopt));
  EXPECT_TRUE(colour_from(""));
  EXPECT_TRUE(colour_from("\xff"));
  EXPECT_FALSE(colour_from("1"));
  EXPECT_TRUE(filter_from(std::nullopt).enabled(tavo_core::log::Level::info, "tavo_app"));
  EXPECT_FALSE(filter_from(std::nullopt).enabled(tavo_core::log::Level::debug, "tavo_app"));
}

TEST(PanicReport, ThreadNames) {
  EXPECT_EQ(thread_name_for_report(), "main");
  std::string unnamed, named;
  std::thread([&] { unnamed = thread_name_for_report(); }).join();
  std::thread([&] {
    pthread_setname_np(pthread_self(), "tavo-quit");
    named = thread_name_for_report();
  }).join();
  EXPECT_EQ(unnamed, "unnamed");
  EXPECT_EQ(named, "tavo-quit");
}

}  // namespace
}  // namespace tavo_app::logging
