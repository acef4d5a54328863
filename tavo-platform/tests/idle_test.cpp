#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

#include "bus_peer.hpp"
#include "platform_support.hpp"
#include "tavo_core/log.hpp"
#include "tavo_platform/idle/idle.hpp"
#include "x_input.hpp"

namespace tavo_platform::idle {
namespace {

constexpr const char* kMutterXml =
    "<node><interface name='org.gnome.Mutter.IdleMonitor'>"
    "<method name='GetIdletime'><arg type='t' name='idletime' direction='out'/></method>"
    "</interface></node>";

IdleEnvironment x11_session(const std::string& display) { return {display, "x11", std::nullopt, std::nullopt}; }

TEST(X11Idle, TheScreenSaverExtensionCountsFromTheLastKeyPress) {
  testing::XServer server;
  if (!server.display()) GTEST_SKIP() << "Xvfb is not installed";
  tavo_core::log::Capture log;
  const auto source = select_source(x11_session(*server.display()));
  EXPECT_EQ(source->capability(), (IdleCapability{IdleBackendKind::X11ScreenSaver, true, std::nullopt}));
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, "tavo_platform::idle",
                           "idle source backend=X11ScreenSaver available=true detail=None"));

  // The idle time grows while nobody types...
  const auto first = source->idle_seconds();
  ASSERT_TRUE(first);
  ASSERT_TRUE(tavo_testing::wait_until([&] { return source->idle_seconds().value_or(0) >= *first + 1.0; }));
  const double before = *source->idle_seconds();
  // ...and a key press starts it again.
  ASSERT_TRUE(testing::press_a_key(*server.display()));
  const auto after = source->idle_seconds();
  ASSERT_TRUE(after);
  EXPECT_LT(*after, before);
}

TEST(X11Idle, AServerThatWentAwayGivesNoIdleTime) {
  std::shared_ptr<IdleBackend> source;
  {
    // A number of its own: a server another test starts later on a freed low number would
    // answer in its place.
    testing::XServer server(400 + static_cast<int>(::getpid() % 500));
    if (!server.display()) GTEST_SKIP() << "Xvfb is not installed or its display is taken";
    source = select_source(x11_session(*server.display()));
    ASSERT_EQ(source->capability().backend, IdleBackendKind::X11ScreenSaver);
  }
  EXPECT_FALSE(source->idle_seconds());
  EXPECT_TRUE(source->capability().available);  // selected once; the caller decides what none means
}

class MutterIdle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus_.address()) GTEST_SKIP() << "dbus-daemon is not installed";
    mutter_.emplace(*bus_.address());
    ASSERT_TRUE(mutter_->serve("/org/gnome/Mutter/IdleMonitor/Core", kMutterXml, [this](const std::string& method) {
      return method == "GetIdletime" ? g_variant_new("(t)", static_cast<guint64>(idle_ms_.load())) : nullptr;
    }));
    ASSERT_TRUE(mutter_->own_name("org.gnome.Mutter.IdleMonitor"));
  }
  IdleEnvironment wayland() const { return {std::nullopt, "wayland", "wayland-0", bus_.address()}; }

  testing::PrivateBus bus_;
  std::optional<testing::BusPeer> mutter_;
  std::atomic<std::uint64_t> idle_ms_{5400000};
};

TEST_F(MutterIdle, OnWaylandTheIdleMonitorAnswersInSeconds) {
  const auto source = select_source(wayland());
  EXPECT_EQ(source->capability().backend, IdleBackendKind::MutterIdleMonitor);
  EXPECT_EQ(source->idle_seconds(), 5400.0);  // 90 minutes
  idle_ms_ = 512;
  EXPECT_EQ(source->idle_seconds(), 0.512);
  idle_ms_ = 0;
  EXPECT_EQ(source->idle_seconds(), 0.0);
}

TEST_F(MutterIdle, AnX11SessionWithoutADisplayFallsBackToMutter) {
  const auto source = select_source({std::nullopt, "x11", std::nullopt, bus_.address()});
  EXPECT_EQ(source->capability().backend, IdleBackendKind::MutterIdleMonitor);
}

TEST_F(MutterIdle, AMonitorThatLeftTheBusGivesNoIdleTime) {
  const auto source = select_source(wayland());
  mutter_.reset();
  EXPECT_FALSE(source->idle_seconds());
}

TEST(NoIdleSource, WhenNeitherAnswersTheSourceNeverKnowsAndSaysWhatWasTried) {
  testing::PrivateBus bus;
  if (!bus.address()) GTEST_SKIP() << "dbus-daemon is not installed";
  tavo_core::log::Capture log;
  const auto source = select_source({std::nullopt, "wayland", "wayland-0", bus.address()});
  const IdleCapability capability = source->capability();
  EXPECT_EQ(capability.backend, IdleBackendKind::None);
  EXPECT_FALSE(capability.available);
  ASSERT_TRUE(capability.detail);
  EXPECT_NE(capability.detail->find("Mutter idle monitor: "), std::string::npos) << *capability.detail;
  EXPECT_NE(capability.detail->find("X11 screen saver: not used in a Wayland session"), std::string::npos);
  EXPECT_FALSE(source->idle_seconds());
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, "tavo_platform::idle", "backend=None available=false"));
  EXPECT_EQ(debug_text(capability).rfind("IdleCapability { backend: None, available: false, detail: Some(\"", 0), 0u);
}

TEST(NoIdleSource, AnX11SessionWhoseDisplayCannotBeOpened) {
  const auto source = select_source({":987", "x11", std::nullopt, "unix:path=/nonexistent/bus"});
  EXPECT_EQ(source->capability().backend, IdleBackendKind::None);
  EXPECT_NE(source->capability().detail->find("X11 screen saver: cannot open display :987"), std::string::npos);
}

}  // namespace
}  // namespace tavo_platform::idle
