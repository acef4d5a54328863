#include "zarvo_mcp/remote/remote_command.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace zarvo_mcp::remote {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOn = "Zarvo Remote ist an (ranvo, pelu und Tavo auf diesem Rechner).\n";
constexpr std::string_view kOff = "Zarvo Remote ist aus. Kopplungen bleiben gespeichert.\n";
constexpr std::string_view kUsage = "Aufruf: zarvo-mcp remote on|off|status\n";

std::string drained(std::FILE* stream) {
  std::rewind(stream);
  std::string text;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, stream)) text.append(buffer, n);
  std::fclose(stream);
  return text;
}

struct RemoteRun {
  int status;
  std::string out;
  std::string err;
};

class RemoteCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("ZARVO_CONTAINER_DIR", container().c_str(), 1); }
  void TearDown() override { ::unsetenv("ZARVO_CONTAINER_DIR"); }
  fs::path container() const { return dir.path() / "container"; }
  RemoteRun run(std::vector<std::string> words) {
    std::vector<char*> args;
    for (auto& word : words) args.push_back(word.data());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = remote_command(args, out, err);
    return RemoteRun{status, drained(out), drained(err)};
  }
  tavo_testing::TempDir dir;
};

TEST_F(RemoteCommandTest, WordsInAnyCaseSwitchAndReportTheStateOnDisk) {
  struct Case {
    std::string word;
    std::string_view line;
  };
  const Case cases[] = {{"status", kOff}, {"off", kOff}, {"ON", kOn}, {"on", kOn}, {"STATUS", kOn}, {"Off", kOff}};
  for (const Case& c : cases) {
    const RemoteRun done = run({c.word});
    EXPECT_EQ(done.status, 0) << c.word;
    EXPECT_EQ(done.out, c.line) << c.word;
    EXPECT_EQ(done.err, "");
  }
  EXPECT_TRUE(fs::is_directory(container() / "remote"));
  EXPECT_FALSE(fs::exists(container() / "remote" / "enabled"));
  ASSERT_EQ(run({"on"}).status, 0);
  EXPECT_EQ(*tavo_core::file_io::read_file(container() / "remote" / "enabled"), "on\n");
}

TEST_F(RemoteCommandTest, UsageErrorsChangeNothing) {
  for (const auto& words : std::vector<std::vector<std::string>>{{}, {"on", "off"}, {"an"}, {""}, {"\xff"}}) {
    const RemoteRun done = run(words);
    EXPECT_EQ(done.status, 2);
    EXPECT_EQ(done.err, kUsage);
    EXPECT_EQ(done.out, "");
  }
  EXPECT_FALSE(fs::exists(container()));
}

TEST_F(RemoteCommandTest, AMarkerFolderReadsOffAndCannotBeSwitchedOn) {
  fs::create_directories(container() / "remote" / "enabled" / "inside");
  EXPECT_EQ(run({"status"}).out, kOff);
  const RemoteRun on = run({"on"});
  EXPECT_EQ(on.status, 1);
  EXPECT_TRUE(on.err.starts_with("zarvo-mcp: Zarvo Remote konnte nicht umgeschaltet werden: ")) << on.err;
  EXPECT_EQ(on.out, "");
}

TEST_F(RemoteCommandTest, TheProgramRunsTheCommandForItsFirstWord) {
  const std::string command = "'" + std::string(ZARVO_MCP_PROGRAM) + "' remote on > '" + (dir.path() / "out").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(*tavo_core::file_io::read_file(dir.path() / "out"), kOn);
  EXPECT_TRUE(fs::is_regular_file(container() / "remote" / "enabled"));
}

}  // namespace
}  // namespace zarvo_mcp::remote
