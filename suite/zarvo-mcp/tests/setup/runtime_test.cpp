#include "zarvo_mcp/setup/runtime.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "tavo_core/child_process.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/wait_until.hpp"

namespace runtime_staging_test {
namespace {

namespace fs = std::filesystem;
using tavo_testing::TempDir;
using zarvo_mcp::setup::SetupError;
using namespace zarvo_mcp::setup::runtime;
using namespace std::chrono_literals;

std::string read(const fs::path& path) { return tavo_core::file_io::read_file(path).value_or("<missing>"); }

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  ASSERT_FALSE(tavo_core::file_io::write_file(path, text));
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A shipped server: a script answering --version as the real one does.
fs::path shipped_server(const fs::path& folder, std::string_view version = "1.8.0") {
  const fs::path program = folder / "app" / "zarvo-mcp";
  write(program, "#!/bin/sh\necho \"zarvo-mcp " + std::string(version) + "\"\n");
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return program;
}

RuntimeDir runtime_in(const TempDir& dir, std::chrono::milliseconds wait = 10s) {
  return RuntimeDir{dir.path() / "zarvo" / "runtime", wait};
}

TEST(RuntimeVersion, ParsesOnlyThreePlainNumbers) {
  struct Case {
    std::string text;
    std::optional<Version> parsed;
  };
  const Case cases[] = {
      {"1.8.0", Version{1, 8, 0}},
      {"+1.+8.+0", Version{1, 8, 0}},
      {"1.10.0", Version{1, 10, 0}},
      {"18446744073709551615.0.0", Version{UINT64_MAX, 0, 0}},
      {"18446744073709551616.0.0", std::nullopt},
      {"1.8", std::nullopt},
      {"1.8.0.1", std::nullopt},
      {"1.8.0-rc", std::nullopt},
      {"-1.8.0", std::nullopt},
      {"1..0", std::nullopt},
      {"1.8.0\n", std::nullopt},
      {" 1.8.0", std::nullopt},
      {"++1.8.0", std::nullopt},
      {"1.8.x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.parsed) << c.text;
}

TEST(RuntimeVersion, TheInstalledVersionIsTrimmedAndBlankMeansNone) {
  TempDir dir;
  EXPECT_EQ(installed_version(dir.path()), std::nullopt);
  for (const auto& [text, expected] : std::initializer_list<std::pair<std::string, std::optional<std::string>>>{
           {"1.8.0\n", "1.8.0"}, {" 1.8.0 ", "1.8.0"}, {"  \n", std::nullopt}, {"\xff\xfe", std::nullopt}}) {
    write(dir.path() / "zarvo-mcp.version", text);
    EXPECT_EQ(installed_version(dir.path()), expected) << text;
  }
}

TEST(RuntimeStaging, InstallsARunnableCopyAndThenFindsItUnchanged) {
  TempDir dir;
  const auto source = shipped_server(dir.path());
  const auto runtime = runtime_in(dir);
  ASSERT_EQ(install_runtime(runtime, source, "1.8.0").value(), RuntimeOutcome::Installed);
  EXPECT_EQ(read(runtime.path / "zarvo-mcp.version"), "1.8.0\n");
  EXPECT_EQ(read(runtime.path / "zarvo-mcp"), read(source));
  auto ran = tavo_core::child_process::run({(runtime.path / "zarvo-mcp").string(), "--version"});
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->output, "zarvo-mcp 1.8.0\n");
  EXPECT_EQ(names_in(runtime.path), (std::set<std::string>{".lock", "runtime.oslock", "zarvo-mcp", "zarvo-mcp.version"}));

  // An unchanged runtime is not even listed: a planted leftover stays.
  write(runtime.path / "zarvo-mcp.x.tmp", "left");
  ASSERT_EQ(install_runtime(runtime, source, "1.8.0").value(), RuntimeOutcome::Unchanged);
  EXPECT_TRUE(fs::exists(runtime.path / "zarvo-mcp.x.tmp"));
}

TEST(RuntimeStaging, DecidesByTheInstalledVersion) {
  struct Case {
    const char* installed;  // nullptr: no version file
    bool executable_present;
    RuntimeOutcome outcome;
  };
  const Case cases[] = {
      {"1.10.0\n", true, RuntimeOutcome::KeptNewerRuntime},
      {"2.0.0", false, RuntimeOutcome::KeptNewerRuntime},
      {"1.8.0", false, RuntimeOutcome::Installed},
      {"1.7.9", true, RuntimeOutcome::Installed},
      {"1.8", true, RuntimeOutcome::Installed},
      {"1.8.0-beta", true, RuntimeOutcome::Installed},
      {nullptr, true, RuntimeOutcome::Installed},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto source = shipped_server(dir.path());
    const auto runtime = runtime_in(dir);
    if (c.installed) write(runtime.path / "zarvo-mcp.version", c.installed);
    if (c.executable_present) write(runtime.path / "zarvo-mcp", "old server");
    const auto outcome = install_runtime(runtime, source, "1.8.0");
    ASSERT_TRUE(outcome) << (c.installed ? c.installed : "none");
    EXPECT_EQ(*outcome, c.outcome) << (c.installed ? c.installed : "none");
    const bool written = c.outcome == RuntimeOutcome::Installed;
    EXPECT_EQ(read(runtime.path / "zarvo-mcp") == read(source), written) << (c.installed ? c.installed : "none");
  }
}

TEST(RuntimeStaging, RefusesABadVersionAndAMissingServerWithoutTouchingAnything) {
  TempDir dir;
  const auto runtime = runtime_in(dir);
  const auto source = shipped_server(dir.path());
  EXPECT_EQ(install_runtime(runtime, source, "1.8").error().kind, SetupError::Kind::InvalidRuntimeVersion);
  EXPECT_EQ(install_runtime(runtime, dir.path() / "missing", "1.8.0").error().kind, SetupError::Kind::NotShipped);
  fs::create_directories(dir.path() / "beside" / "zarvo-mcp");
  EXPECT_EQ(install_runtime(runtime, dir.path() / "beside" / "zarvo-mcp", "1.8.0").error().kind,
            SetupError::Kind::NotShipped);
  EXPECT_FALSE(fs::exists(runtime.path));

  // A link to the shipped file counts as the file.
  fs::create_directories(dir.path() / "linked");
  fs::create_symlink(source, dir.path() / "linked" / "zarvo-mcp");
  EXPECT_EQ(install_runtime(runtime, dir.path() / "linked" / "zarvo-mcp", "1.8.0").value(), RuntimeOutcome::Installed);
}

TEST(RuntimeStaging, ClearsLeftoversAndMovesAsideWhatCannotBeReplacedInPlace) {
  TempDir dir;
  const auto source = shipped_server(dir.path());
  const auto runtime = runtime_in(dir);
  for (const char* name : {"zarvo-mcp.0123.old", "zarvo-mcp.version.4567.tmp", "zarvo-mcp.old", "keep.tmp"})
    write(runtime.path / name, "x");
  write(runtime.path / "ZarvoMCP.app.9.old" / "Contents" / "inside", "x");
  write(runtime.path / "apps" / "pelu.json", "{}");
  // A folder where the server should be cannot be renamed over: it is moved aside.
  fs::create_directories(runtime.path / "zarvo-mcp" / "stuff");
  ASSERT_EQ(install_runtime(runtime, source, "1.8.0").value(), RuntimeOutcome::Installed);
  auto names = names_in(runtime.path);
  EXPECT_TRUE(fs::is_regular_file(runtime.path / "zarvo-mcp"));
  EXPECT_FALSE(names.contains("zarvo-mcp.0123.old"));
  EXPECT_FALSE(names.contains("zarvo-mcp.version.4567.tmp"));
  EXPECT_FALSE(names.contains("zarvo-mcp.old"));
  EXPECT_FALSE(names.contains("ZarvoMCP.app.9.old"));
  EXPECT_TRUE(names.contains("keep.tmp"));
  EXPECT_TRUE(names.contains("apps"));
  int aside = 0;
  for (const auto& name : names)
    if (name.starts_with("zarvo-mcp.") && name.ends_with(".old") && name.size() == 10 + 32 + 4) ++aside;
  EXPECT_EQ(aside, 1);

  // The next installation clears what was moved aside.
  write(runtime.path / "zarvo-mcp.version", "1.7.0");
  ASSERT_EQ(install_runtime(runtime, source, "1.8.0").value(), RuntimeOutcome::Installed);
  EXPECT_EQ(names_in(runtime.path),
            (std::set<std::string>{".lock", "runtime.oslock", "zarvo-mcp", "zarvo-mcp.version", "keep.tmp", "apps"}));
}

// A server started from the staged file keeps running while a new one is staged over it.
TEST(RuntimeStaging, ReplacesAServerThatIsRunning) {
  TempDir dir;
  const fs::path program = dir.path() / "app" / "zarvo-mcp";
  write(program, "#!/bin/sh\nsleep 30\n");
  fs::permissions(program, fs::perms::owner_all);
  const auto runtime = runtime_in(dir);
  ASSERT_TRUE(install_runtime(runtime, program, "1.7.0"));
  const pid_t running = ::fork();
  if (running == 0) {
    ::execl((runtime.path / "zarvo-mcp").c_str(), "zarvo-mcp", nullptr);
    ::_exit(127);
  }
  const auto source = shipped_server(dir.path());
  EXPECT_EQ(install_runtime(runtime, source, "1.8.0").value(), RuntimeOutcome::Installed);
  EXPECT_EQ(read(runtime.path / "zarvo-mcp"), read(source));
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
}

TEST(RuntimeStaging, GivesUpOnALockHeldElsewhereAndChangesNothing) {
  TempDir dir;
  const auto source = shipped_server(dir.path());
  const auto runtime = runtime_in(dir, 300ms);
  fs::create_directories(runtime.path);
  // Another suite application: flock(1) holding the first lock.
  const fs::path ready = dir.path() / "held";
  const pid_t holder = ::fork();
  if (holder == 0) {
    const std::string script = "touch '" + ready.string() + "'; sleep 12";
    ::execlp("flock", "flock", (runtime.path / ".lock").c_str(), "sh", "-c", script.c_str(), nullptr);
    ::_exit(127);
  }
  ASSERT_TRUE(tavo_testing::wait_until([&] { return fs::exists(ready); }, 10s));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(install_runtime(runtime, source, "1.8.0").error().kind, SetupError::Kind::Lock);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  EXPECT_FALSE(fs::exists(runtime.path / "zarvo-mcp"));
  EXPECT_FALSE(fs::exists(runtime.path / "zarvo-mcp.version"));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
}

TEST(RuntimeStaging, TwoStagingsAtOnceInstallOnce) {
  TempDir dir;
  const auto source = shipped_server(dir.path());
  const auto runtime = runtime_in(dir);
  std::optional<RuntimeOutcome> first, second;
  std::thread other([&] { first = install_runtime(runtime, source, "1.8.0").value(); });
  second = install_runtime(runtime, source, "1.8.0").value();
  other.join();
  std::multiset<RuntimeOutcome> outcomes{*first, *second};
  EXPECT_EQ(outcomes, (std::multiset<RuntimeOutcome>{RuntimeOutcome::Installed, RuntimeOutcome::Unchanged}));
}

TEST(SetupErrors, TextsAreTheFixedOnes) {
  EXPECT_EQ(SetupError::of(SetupError::Kind::Malformed).text(), "Its config file is malformed \xE2\x80\x94 pelu left it untouched.");
  EXPECT_EQ(SetupError::of(SetupError::Kind::NotShipped).text(), "The MCP server isn't bundled in this build.");
  EXPECT_EQ(SetupError::of(SetupError::Kind::Lock).text(), "could not lock the MCP runtime directory");
  EXPECT_EQ(SetupError::from_io(std::make_error_code(std::errc::permission_denied)).text(),
            "Couldn't add the server: Permission denied");
}

}  // namespace
}  // namespace runtime_staging_test
