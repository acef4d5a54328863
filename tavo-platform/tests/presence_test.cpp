#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform_support.hpp"
#include "tavo_platform/presence/presence.hpp"
#include "x_windows.hpp"

namespace tavo_platform::presence {
namespace {

// A PulseAudio server of the test's own, on a socket in its own runtime folder, with a
// microphone-like null source and a null sink (whose monitor is no microphone).
class SoundServer {
 public:
  SoundServer() {
    if (!testing::find_program("pulseaudio") || !testing::find_program("parecord")) return;
    const auto runtime = dir_.path() / "run";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    socket_ = (dir_.path() / "native").string();
    env_ = {{"HOME", dir_.path().string()}, {"XDG_RUNTIME_DIR", runtime.string()},
            {"XDG_CONFIG_HOME", (dir_.path() / "config").string()}, {"PULSE_SERVER", "unix:" + socket_}};
    process_.emplace(std::vector<std::string>{"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
                                              "--disable-shm=yes", "--use-pid-file=no",
                                              "--load=module-native-protocol-unix socket=" + socket_ +
                                                  " auth-anonymous=1",
                                              "--load=module-null-source source_name=mic",
                                              "--load=module-null-sink sink_name=speakers"},
                     env_);
    ready_ = tavo_testing::wait_until([&] { return std::filesystem::exists(socket_); }, std::chrono::seconds(15));
  }
  bool ready() const { return ready_; }
  std::string server() const { return "unix:" + socket_; }

  // A recording client on the named source, as a voice call would run one.
  std::unique_ptr<testing::ChildProcess> record_from(const std::string& source) const {
    return std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{"parecord", "--raw", "-d", source, "/dev/null"}, env_);
  }

  // The number of capture streams the server lists.
  std::size_t capture_streams() const {
    testing::ChildProcess pactl({"pactl", "list", "short", "source-outputs"}, env_, true);
    std::size_t count = 0;
    while (pactl.read_line(std::chrono::seconds(5))) ++count;
    return count;
  }

 private:
  tavo_testing::TempDir dir_;
  std::string socket_;
  std::map<std::string, std::string> env_;
  std::optional<testing::ChildProcess> process_;
  bool ready_ = false;
};

TEST(MicrophonePresence, ARecordingClientOnTheMicrophoneCountsItsMonitorDoesNot) {
  SoundServer sound;
  if (!sound.ready()) GTEST_SKIP() << "pulseaudio or parecord is not installed";
  const auto probe = linux_presence({std::nullopt, sound.server()});
  EXPECT_FALSE(probe->microphone_in_use());

  {
    const auto screen_recorder = sound.record_from("speakers.monitor");
    ASSERT_TRUE(tavo_testing::wait_until([&] { return sound.capture_streams() == 1; }));
    EXPECT_FALSE(probe->microphone_in_use());
  }
  {
    const auto call = sound.record_from("mic");
    EXPECT_TRUE(tavo_testing::wait_until([&] { return probe->microphone_in_use(); }));
  }
  EXPECT_TRUE(tavo_testing::wait_until([&] { return !probe->microphone_in_use(); }));
}

TEST(MicrophonePresence, NoSoundServerMeansNotInUse) {
  tavo_testing::TempDir dir;
  const auto probe = linux_presence({std::nullopt, "unix:" + (dir.path() / "none").string()});
  EXPECT_FALSE(probe->microphone_in_use());
}

TEST(MicrophonePresence, TheProbeBeforeOneIsInstalledKnowsNothing) {
  EXPECT_FALSE(absent_probe()->microphone_in_use());
  EXPECT_FALSE(absent_probe()->window_title(1));
}

class WindowTitles : public testing::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (desktop_missing()) return;
    program_ = dir_.path() / "editor";
    ASSERT_TRUE(testing::install_window_program(program_));
  }
  std::filesystem::path program_;
};

TEST_F(WindowTitles, TheTrimmedTitleOfTheWindowInFrontUnlessItIsOurs) {
  const auto own = static_cast<std::uint32_t>(::getpid());
  testing::TestWindow notes(*server_.display(), program_, "  notes.txt – Editor\t", "editor", "Editor");
  testing::TestWindow blank(*server_.display(), program_, "   ", "editor", "Editor");
  testing::TestWindow ours(*server_.display(), program_, "Tavo", "tavo", "Tavo", own);
  testing::Pager pager(*server_.display());
  const auto probe = linux_presence({server_.display(), std::nullopt});
  // Every window taken on first, so that none takes the front later when it is mapped.
  ASSERT_TRUE(pager.activate(ours.id())) << pager.describe(ours.id());
  ASSERT_TRUE(pager.activate(blank.id())) << pager.describe(blank.id());

  ASSERT_TRUE(pager.activate(notes.id())) << pager.describe(notes.id());
  EXPECT_EQ(probe->window_title(own), "notes.txt – Editor");
  ASSERT_TRUE(pager.activate(blank.id())) << pager.describe(blank.id());
  EXPECT_FALSE(probe->window_title(own));
  ASSERT_TRUE(pager.activate(ours.id())) << pager.describe(ours.id());
  EXPECT_FALSE(probe->window_title(own));
  EXPECT_EQ(probe->window_title(own + 1), "Tavo");  // another process's view of the same window
}

TEST(WindowTitlesWithoutDisplay, NoDisplayNoTitle) {
  EXPECT_FALSE(linux_presence({std::nullopt, std::nullopt})->window_title(1));
  EXPECT_FALSE(linux_presence({":987", std::nullopt})->window_title(1));
}

}  // namespace
}  // namespace tavo_platform::presence
