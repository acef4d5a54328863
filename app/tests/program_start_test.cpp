// Starts of the real program: a fatal start-up error on standard error, and a second start
// from another runtime folder (the single-instance guard does not see the first) that finds
// the suite presence held and hands over.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "program_process.hpp"

namespace tavo_app::testing {
namespace {

using namespace std::chrono_literals;

TEST(ProgramStart, WithoutADisplayTheFatalErrorIsOnStandardErrorWithExitCode101) {
  ProgramHome home;
  ProgramProcess tavo({}, home.environment("only", false), home.path() / "out.txt", home.path() / "err.txt");
  ASSERT_TRUE(tavo.started());
  const auto code = tavo.wait(60s);
  ASSERT_TRUE(code) << "still running";
  EXPECT_EQ(*code, 101);
  const std::string err = tavo.err();
  EXPECT_NE(err.find("thread 'main' panicked at "), std::string::npos) << err;
  EXPECT_NE(err.find("error while building Tavo: cannot open the display"), std::string::npos) << err;
  // The log has the panic report's line as well.
  EXPECT_NE(tavo.out().find("panic in thread 'main' at "), std::string::npos) << tavo.out();
}

// Needs a display (CTest runs it under xvfb-run); skipped without one.
TEST(ProgramInstances, ASecondStartFromAnotherRuntimeFolderHandsOverAndEndsWithCode0) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  ProgramHome home;
  ProgramProcess first({}, home.environment("first", true), home.path() / "first.out", home.path() / "first.err");
  ASSERT_TRUE(first.started());
  // The surfaces hold the presence from their set-up on.
  ASSERT_TRUE(first.wait_for_output("zarvo presence announced (", 90s)) << first.out() << first.err();

  ProgramProcess second({}, home.environment("second", true), home.path() / "second.out",
                        home.path() / "second.err");
  ASSERT_TRUE(second.started());
  const auto code = second.wait(60s);
  ASSERT_TRUE(code) << "the second start is still running:\n" << second.out();
  EXPECT_EQ(*code, 0);
  const std::string out = second.out();
  EXPECT_NE(out.find("another Tavo instance holds the zarvo presence — handing over"), std::string::npos) << out;
  EXPECT_NE(out.find("another Tavo instance is running — exiting"), std::string::npos) << out;
  EXPECT_EQ(out.find("zarvo presence announced"), std::string::npos) << out;
  EXPECT_FALSE(first.wait(0ms)) << "the first instance ended:\n" << first.out();

  // The first one still runs and quits on a console signal.
  first.signal(SIGTERM);
  const auto first_code = first.wait(60s);
  ASSERT_TRUE(first_code) << first.out();
  EXPECT_EQ(*first_code, 0) << first.out();
}

// Needs a display (CTest runs it under xvfb-run); skipped without one.
TEST(ProgramInstances, AStartWithoutArgumentsShowsThePanelAndASecondOneKeepsTheSameOpening) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  ProgramHome home;
  auto env = home.environment("shared", true);
  env.push_back("TAVO_LOG=debug");
  ProgramProcess first({}, env, home.path() / "first.out", home.path() / "first.err");
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.wait_for_output("zarvo presence announced (", 90s)) << first.out() << first.err();
  ASSERT_TRUE(first.wait_for_output("Show { open_id: 1, reason: Relaunch }", 30s)) << first.out();

  // The same runtime folder: the single-instance guard hands the start over.
  for (int start = 0; start < 2; ++start) {
    ProgramProcess second({}, env, home.path() / "second.out", home.path() / "second.err");
    ASSERT_TRUE(second.started());
    const auto code = second.wait(60s);
    ASSERT_TRUE(code) << "the second start is still running:\n" << second.out();
    EXPECT_EQ(*code, 0) << second.out() << second.err();
  }
  ASSERT_TRUE(first.wait_for_output("second instance: 0 argument(s)", 30s)) << first.out();
  // The panel shown already is shown again, not opened a second time.
  EXPECT_EQ(first.out().find("open_id: 2"), std::string::npos) << first.out();

  first.signal(SIGTERM);
  const auto first_code = first.wait(60s);
  ASSERT_TRUE(first_code) << first.out();
  EXPECT_EQ(*first_code, 0) << first.out();
}


// Needs a display (CTest runs it under xvfb-run); skipped without one.
TEST(ProgramInstances, ATermSignalStopsTheServicesInOrderAndEndsWithTheJournalCheckpointed) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  ProgramHome home;
  auto env = home.environment("only", true);
  env.push_back("TAVO_LOG=debug");
  ProgramProcess tavo({}, env, home.path() / "out.txt", home.path() / "err.txt");
  ASSERT_TRUE(tavo.started());
  // The orchestrator start is the set-up's last step with the workers.
  ASSERT_TRUE(tavo.wait_for_output("sleep/wake monitor: ", 90s)) << tavo.out() << tavo.err();
  // A signal sent before the handler is in place would end the program unhandled.
  ASSERT_TRUE(tavo.wait_for_output("quit on session end: listening for", 90s)) << tavo.out() << tavo.err();
  std::optional<std::filesystem::path> store;
  for (const auto& item : std::filesystem::recursive_directory_iterator(home.path())) {
    if (item.path().filename() == "tavo.sqlite") store = item.path();
  }
  ASSERT_TRUE(store) << "no store under " << home.path();
  const std::filesystem::path wal = store->string() + "-wal";
  // The start wrote to the store (the internal area), so the journal has pages to fold back.
  ASSERT_TRUE(std::filesystem::exists(wal));
  EXPECT_GT(std::filesystem::file_size(wal), 0u);

  tavo.signal(SIGTERM);
  const auto code = tavo.wait(60s);
  ASSERT_TRUE(code) << tavo.out();
  EXPECT_EQ(*code, 0) << tavo.out();
  const std::string out = tavo.out();
  std::size_t at = 0;
  for (const char* step : {"shutting down", "shutdown: heartbeat (first) ", "shutdown: agent tracking ",
                           "shutdown: webhook retry processor ",
                           "shutdown: activity capture ",
                           "shutdown: sleep/wake monitor ", "shutdown: foreground tracker ", "shutdown: heartbeat ",
                           "shutdown: store checkpoint ", "shutdown: orchestrator "}) {
    const auto found = out.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << " (in order) missing:\n" << out;
    at = found;
  }
  EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0) << std::filesystem::file_size(wal);
}

}  // namespace
}  // namespace tavo_app::testing
