#include "zarvo_graph/app_registry/app_registry.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "test_support.hpp"

namespace zarvo_graph::app_registry {
namespace {

using namespace std::chrono_literals;
using tavo_core::log::Level;

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A second process that registers the application and keeps its presence until destroyed.
class PresenceHolderProcess {
 public:
  PresenceHolderProcess(const std::filesystem::path& container, SuiteApp app) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      auto presence = AppRegistry(container).register_app(app, "/usr/bin/holder", "1.0");
      const char state = presence ? 'r' : 'x';
      (void)!::write(ready[1], &state, 1);
      char byte = 0;
      (void)!::read(release_[0], &byte, 1);  // returns when the parent closes its end or dies
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    (void)!::read(ready[0], &state_, 1);
    ::close(ready[0]);
  }
  ~PresenceHolderProcess() { stop(); }
  bool holds() const { return state_ == 'r'; }
  // Ends the child, and with it the presence it held.
  void stop() {
    if (pid_ <= 0) return;
    ::close(release_[1]);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  char state_ = 0;
};

TEST(AppRegistry, NamesItsFilesAfterTheApplication) {
  const std::filesystem::path c = "/c";
  EXPECT_EQ(registry_dir(c), "/c/runtime/apps");
  EXPECT_EQ(alive_file_path(c, SuiteApp::Tavo), "/c/runtime/apps/tavo.alive");
  EXPECT_EQ(registration_file_path(c, SuiteApp::Ranvo), "/c/runtime/apps/ranvo.json");
  EXPECT_EQ(launching_marker_path(c, SuiteApp::Pelu), "/c/runtime/apps/pelu.launching");
}

TEST(AppRegistry, RegistrationHoldsThePresenceAndWritesThePrettyFile) {
  testing::TempDir dir;
  const AppRegistry registry(dir.path());
  EXPECT_FALSE(registry.is_alive(SuiteApp::Tavo));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "runtime"));  // a probe creates nothing

  put_file(launching_marker_path(dir.path(), SuiteApp::Tavo), "123");
  {
    auto presence = registry.register_app(SuiteApp::Tavo, "/opt/Ta\\vo/tavo", "0.19.2");
    ASSERT_TRUE(presence) << presence.error();
    EXPECT_EQ(presence->app(), SuiteApp::Tavo);
    EXPECT_TRUE(registry.is_alive(SuiteApp::Tavo));
    EXPECT_FALSE(registry.is_alive(SuiteApp::Ranvo));
    EXPECT_FALSE(std::filesystem::exists(launching_marker_path(dir.path(), SuiteApp::Tavo)));
    EXPECT_EQ(file_text(registration_file_path(dir.path(), SuiteApp::Tavo)),
              "{\n  \"executable\": \"/opt/Ta\\\\vo/tavo\",\n  \"version\": \"0.19.2\"\n}");
    EXPECT_EQ(registry.registration(SuiteApp::Tavo), (AppRegistration{"/opt/Ta\\vo/tavo", "0.19.2"}));

    // The same process, another handle: refused after the presence wait.
    const auto second = registry.register_app(SuiteApp::Tavo, "/opt/tavo", "0.19.3");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), GraphError::lock_timeout("tavo.alive"));
  }
  EXPECT_FALSE(registry.is_alive(SuiteApp::Tavo));
  EXPECT_TRUE(registry.register_app(SuiteApp::Tavo, "/opt/tavo", "0.19.3"));
  for (const auto& entry : std::filesystem::directory_iterator(registry_dir(dir.path())))
    EXPECT_NE(entry.path().extension(), ".tmp");
}

TEST(AppRegistry, APresenceHeldByAnotherProcessExcludesThisOne) {
  testing::TempDir dir;
  const AppRegistry registry(dir.path());
  PresenceHolderProcess holder(dir.path(), SuiteApp::Pelu);
  ASSERT_TRUE(holder.holds());
  EXPECT_TRUE(registry.is_alive(SuiteApp::Pelu));
  const auto refused = registry.register_app(SuiteApp::Pelu, "/usr/bin/pelu", "2.0");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), GraphError::lock_timeout("pelu.alive"));
  EXPECT_EQ(registry.registration(SuiteApp::Pelu), (AppRegistration{"/usr/bin/holder", "1.0"}));

  holder.stop();
  EXPECT_FALSE(registry.is_alive(SuiteApp::Pelu));
  EXPECT_TRUE(registry.register_app(SuiteApp::Pelu, "/usr/bin/pelu", "2.0"));
}

TEST(AppRegistry, ARelativeExecutableFailsBeforeAnythingIsCreated) {
  testing::TempDir dir;
  const auto refused = AppRegistry(dir.path()).register_app(SuiteApp::Tavo, "bin/tavo", "1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), GraphError::Kind::Io);
  EXPECT_EQ(refused.error().message(), "I/O error: app executable must be an absolute path: bin/tavo");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(AppRegistry, AnUnwritableRegistrationIsLoggedAndStillGivesThePresence) {
  testing::TempDir dir;
  const AppRegistry registry(dir.path());
  const auto previous = file_text(registration_file_path(dir.path(), SuiteApp::Vux));
  ASSERT_TRUE(registry.register_app(SuiteApp::Vux, "/usr/bin/vux", "1.0"));
  tavo_core::log::Capture capture;
  const auto presence = registry.register_app(SuiteApp::Vux, "/usr/bin/\xff/vux", "2.0");
  ASSERT_TRUE(presence);
  EXPECT_TRUE(capture.contains(Level::warn, "zarvo_graph::app_registry",
                               "AppRegistry: could not write the registration: JSON error: path contains invalid UTF-8 "
                               "characters app=vux"));
  EXPECT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(registry.registration(SuiteApp::Vux), (AppRegistration{"/usr/bin/vux", "1.0"}));
}

std::mutex g_renames_mutex;
std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> g_renames;
int recording_rename(const char* from, const char* to) {
  {
    std::lock_guard lock(g_renames_mutex);
    g_renames.emplace_back(std::filesystem::path(from).filename().string(), std::chrono::steady_clock::now());
  }
  return ::rename(from, to);
}

bool is_registration_temporary(const std::string& name, std::string_view id) {
  const std::string prefix = std::string(id) + ".";
  if (!name.starts_with(prefix) || !name.ends_with(".tmp") || name.size() != prefix.size() + 32 + 4) return false;
  return name.substr(prefix.size(), 32).find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Another program of the suite left a folder where the registration belongs: the write goes
// through "<id>.<hex>.tmp" with five renames 20 ms apart, then gives up with one warning.
TEST(AppRegistry, AFolderAtTheRegistrationGetsFiveRenamesTwentyMillisecondsApart) {
  testing::TempDir dir;
  const AppRegistry registry(dir.path());
  std::filesystem::create_directories(registration_file_path(dir.path(), SuiteApp::Tavo) / "inside");
  {
    std::lock_guard lock(g_renames_mutex);
    g_renames.clear();
  }
  tavo_core::log::Capture capture;
  const auto previous = tavo_core::file_io::set_writer_calls({&recording_rename, &::fsync});
  auto presence = registry.register_app(SuiteApp::Tavo, "/usr/bin/tavo", "0.19.2");
  tavo_core::file_io::set_writer_calls(previous);
  ASSERT_TRUE(presence);

  ASSERT_EQ(g_renames.size(), 5u);
  for (std::size_t i = 0; i < g_renames.size(); ++i) {
    EXPECT_TRUE(is_registration_temporary(g_renames[i].first, "tavo")) << g_renames[i].first;
    EXPECT_EQ(g_renames[i].first, g_renames[0].first) << "one temporary for all tries";
    if (i > 0) {
      EXPECT_GE(g_renames[i].second - g_renames[i - 1].second, 20ms) << "try " << i + 1;
    }
  }
  EXPECT_TRUE(capture.contains(Level::warn, "zarvo_graph::app_registry",
                               "AppRegistry: could not write the registration: I/O error: Is a directory app=tavo"));
  EXPECT_EQ(names_in(registry_dir(dir.path())), (std::vector<std::string>{"tavo.alive", "tavo.json"}));
}

// A registration cut off by the end of its process leaves its temporary; the next registration
// of that application, which holds its presence, removes it. Other applications' stay.
TEST(AppRegistry, ARegistrationRemovesTheLeftoversOfItsOwnEarlierWrites) {
  testing::TempDir dir;
  const AppRegistry registry(dir.path());
  const auto apps = registry_dir(dir.path());
  const std::string hex = "0f8e6d1c2b7a4c3e9d5f6a1b2c3d4e5f";
  put_file(apps / ("tavo." + hex + ".tmp"), "{");
  put_file(apps / ("pelu." + hex + ".tmp"), "{");
  put_file(apps / "tavo.notes.tmp", "kept");
  ASSERT_TRUE(registry.register_app(SuiteApp::Tavo, "/usr/bin/tavo", "0.19.2"));
  EXPECT_EQ(names_in(apps), (std::vector<std::string>{"pelu." + hex + ".tmp", "tavo.alive", "tavo.json",
                                                      "tavo.notes.tmp"}));
  EXPECT_EQ(registry.registration(SuiteApp::Tavo), (AppRegistration{"/usr/bin/tavo", "0.19.2"}));
}

TEST(AppRegistry, ReadsOnlyWellFormedRegistrations) {
  struct Case {
    std::string text;
    std::optional<AppRegistration> read;
  };
  const AppRegistration expected{"/usr/bin/tavo", "1.2"};
  const Case cases[] = {
      {R"({"executable":"/usr/bin/tavo","version":"1.2"})", expected},
      {" \n{\"version\":\"1.2\",\"extra\":[1],\"executable\":\"/usr/bin/tavo\"}\n\t", expected},
      {R"({"executable":"/usr/bin/tavo"})", AppRegistration{"/usr/bin/tavo", ""}},
      {R"({"version":"1.2"})", std::nullopt},
      {R"({"executable":null,"version":"1.2"})", std::nullopt},
      {R"({"executable":"/usr/bin/tavo","executable":"/usr/bin/tavo","version":"1.2"})", std::nullopt},
      {R"({"executable":"/usr/bin/tavo","version":1.2})", std::nullopt},
      {R"({"executable":"/usr/bin/tavo","version":"1.2"} x)", std::nullopt},
      {"\xEF\xBB\xBF{\"executable\":\"/usr/bin/tavo\",\"version\":\"1.2\"}", std::nullopt},
      {"{\"executable\":\"/usr/bin/\xff\",\"version\":\"1.2\"}", std::nullopt},
      {R"(["/usr/bin/tavo","1.2"])", expected},
      {R"(["/usr/bin/tavo"])", AppRegistration{"/usr/bin/tavo", ""}},
      {R"([])", std::nullopt},
      {R"(["/usr/bin/tavo","1.2",3])", std::nullopt},
      {"", std::nullopt},
      // Found by fuzzing: the JSON library stops at a NUL byte and ignores what follows.
      {std::string(R"({"executable":"/usr/bin/tavo","version":"1.2"})") + std::string(1, '\0') + "junk", std::nullopt},
  };
  testing::TempDir dir;
  const AppRegistry registry(dir.path());
  EXPECT_EQ(registry.registration(SuiteApp::Tavo), std::nullopt);
  for (const auto& c : cases) {
    put_file(registration_file_path(dir.path(), SuiteApp::Tavo), c.text);
    EXPECT_EQ(registry.registration(SuiteApp::Tavo), c.read) << c.text;
  }
}

TEST(AppRegistry, AFolderAtTheRegistrationIsNoRegistration) {
  testing::TempDir dir;
  const AppRegistry registry(dir.path());
  std::filesystem::create_directories(registration_file_path(dir.path(), SuiteApp::Tavo));
  EXPECT_EQ(registry.registration(SuiteApp::Tavo), std::nullopt);
  (void)is_installed(dir.path(), SuiteApp::Tavo);  // answers, whatever the install locations hold
}

TEST(AppRegistry, LaunchClaimsStartAnApplicationOnce) {
  testing::TempDir dir;
  const AppRegistry registry(dir.path());
  const auto marker = launching_marker_path(dir.path(), SuiteApp::Ranvo);

  EXPECT_EQ(registry.claim_launch(SuiteApp::Ranvo, 30s).value_or(false), true);
  EXPECT_EQ(file_text(marker), std::to_string(::getpid()));
  EXPECT_EQ(registry.claim_launch(SuiteApp::Ranvo, 30s).value_or(true), false);

  // A marker older than the age, or one from the far future, no longer blocks.
  std::filesystem::last_write_time(marker, std::filesystem::file_time_type::clock::now() - 1min);
  EXPECT_EQ(registry.claim_launch(SuiteApp::Ranvo, 30s).value_or(false), true);
  std::filesystem::last_write_time(marker, std::filesystem::file_time_type::clock::now() + 10s);
  EXPECT_EQ(registry.claim_launch(SuiteApp::Ranvo, 30s).value_or(true), false);
  std::filesystem::last_write_time(marker, std::filesystem::file_time_type::clock::now() + 1min);
  EXPECT_EQ(registry.claim_launch(SuiteApp::Ranvo, 30s).value_or(false), true);

  registry.clear_launching(SuiteApp::Ranvo);
  registry.clear_launching(SuiteApp::Ranvo);  // a missing marker is no error
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(registry.claim_launch(SuiteApp::Ranvo, 30s).value_or(false), true);

  // The arriving application removes the marker; while it runs, nothing is to start.
  auto presence = registry.register_app(SuiteApp::Ranvo, "/usr/bin/ranvo", "1");
  ASSERT_TRUE(presence);
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(registry.claim_launch(SuiteApp::Ranvo, 0s).value_or(true), false);
}

TEST(AppRegistry, OfProcessesClaimingAtOnceOneMayStart) {
  testing::TempDir dir;
  std::vector<pid_t> children;
  for (int i = 0; i < 6; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const auto claimed = AppRegistry(dir.path()).claim_launch(SuiteApp::Pelu, 30s);
      ::_exit(!claimed ? 2 : *claimed ? 1 : 0);
    }
    children.push_back(child);
  }
  int starters = 0;
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2);
    starters += WEXITSTATUS(status);
  }
  EXPECT_EQ(starters, 1);
}

TEST(AppRegistry, ALaunchLockHeldElsewhereTimesOut) {
  testing::TempDir dir;
  testing::LockHolderProcess holder(registry_dir(dir.path()) / "vux.launch.oslock", 60s);
  const auto claimed = AppRegistry(dir.path()).claim_launch(SuiteApp::Vux, 30s);
  ASSERT_FALSE(claimed);
  EXPECT_EQ(claimed.error(), GraphError::lock_timeout("vux.launch.oslock"));
}

TEST(AppRegistry, InstalledMeansRunningRegisteredOrAtAnInstallLocation) {
  testing::TempDir dir;
  testing::TempDir home;
  testing::ScopedEnv home_env("HOME", home.path().string());
  const AppRegistry registry(dir.path());
  EXPECT_FALSE(is_installed(dir.path(), SuiteApp::Core));

  put_file(registration_file_path(dir.path(), SuiteApp::Core), R"({"executable":"/nowhere/core","version":"1"})");
  EXPECT_FALSE(is_installed(dir.path(), SuiteApp::Core));
  const auto program = dir.path() / "core-program";
  put_file(program, "");
  put_file(registration_file_path(dir.path(), SuiteApp::Core),
           nlohmann::json{{"executable", program.string()}, {"version", "1"}}.dump());
  EXPECT_TRUE(is_installed(dir.path(), SuiteApp::Core));

  {
    auto presence = registry.register_app(SuiteApp::Ranvo, "/nowhere/ranvo", "1");
    ASSERT_TRUE(presence);
    EXPECT_TRUE(is_installed(dir.path(), SuiteApp::Ranvo));
  }
  if (!std::filesystem::exists("/usr/bin/vux") && !std::filesystem::exists("/usr/local/bin/vux")) {
    EXPECT_FALSE(is_installed(dir.path(), SuiteApp::Vux));
    put_file(home.path() / ".local/bin/vux", "");
    EXPECT_TRUE(is_installed(dir.path(), SuiteApp::Vux));
  }
}

TEST(AppRegistry, RegistersTheAppImageOnlyWhenRunningFromItsMount) {
  testing::TempDir dir;
  const auto program = std::filesystem::read_symlink("/proc/self/exe");
  const auto image = dir.path() / "Tavo.AppImage";
  put_file(image, "");
  std::filesystem::create_symlink(image, dir.path() / "link.AppImage");
  struct Case {
    std::optional<std::string> appimage;
    std::optional<std::string> appdir;
    std::filesystem::path registered;
  };
  const std::string mount = program.parent_path().string();
  const Case cases[] = {
      {image.string(), mount, image},
      {image.string(), mount + "//./", image},
      {image.string(), "/somewhere/else", program},
      {image.string(), std::nullopt, program},
      {"", mount, program},
      {"Tavo.AppImage", mount, program},
      {(dir.path() / "link.AppImage").string(), mount, program},
      {dir.path().string(), mount, program},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv appimage("APPIMAGE", c.appimage);
    testing::ScopedEnv appdir("APPDIR", c.appdir);
    const auto registered = registration_executable();
    ASSERT_TRUE(registered);
    EXPECT_EQ(*registered, c.registered) << c.appimage.value_or("-") << " in " << c.appdir.value_or("-");
  }
}

}  // namespace
}  // namespace zarvo_graph::app_registry
