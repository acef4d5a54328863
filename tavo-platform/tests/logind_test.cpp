#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "bus_peer.hpp"
#include "platform_support.hpp"
#include "tavo_platform/power/power_monitor.hpp"

namespace tavo_platform::power {
namespace {

constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

struct Events {
  std::mutex mutex;
  std::vector<PowerEvent> list;
  PowerMonitor::Subscriber subscriber() {
    return [this](const PowerEvent& e) {
      std::lock_guard lock(mutex);
      list.push_back(e);
    };
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return list.size();
  }
  std::vector<PowerEvent> copy() {
    std::lock_guard lock(mutex);
    return list;
  }
};

PowerMonitor::Options on_bus(const std::string& address) {
  PowerMonitor::Options options;
  options.logind_bus_address = address;
  return options;
}

class Logind : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus_.address()) GTEST_SKIP() << "dbus-daemon is not installed";
  }
  testing::PrivateBus bus_;
};

TEST_F(Logind, PrepareForSleepFromLogindAnnouncesTheSuspendAndTheResume) {
  testing::BusPeer logind(*bus_.address());
  ASSERT_TRUE(logind.own_name("org.freedesktop.login1"));
  Events events;
  auto monitor = PowerMonitor::start(events.subscriber(), on_bus(*bus_.address()));
  EXPECT_EQ(monitor.capability().signal_source, PowerSignalSource::Logind);
  EXPECT_FALSE(monitor.capability().signal_detail);

  ASSERT_TRUE(logind.emit(kPath, kManager, "PrepareForSleep", g_variant_new("(b)", TRUE)));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return events.size() == 1; }));
  ASSERT_TRUE(logind.emit(kPath, kManager, "PrepareForSleep", g_variant_new("(b)", FALSE)));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return events.size() == 2; }));
  const auto list = events.copy();
  const auto* sleep = std::get_if<WillSleep>(&list[0]);
  ASSERT_NE(sleep, nullptr) << debug_text(list[0]);
  EXPECT_EQ(sleep->source, PowerSignalSource::Logind);
  const auto* woke = std::get_if<DidWake>(&list[1]);
  ASSERT_NE(woke, nullptr) << debug_text(list[1]);
  EXPECT_EQ(woke->source, PowerSignalSource::Logind);
  EXPECT_GE(woke->slept_seconds, 0.0);

  monitor.stop();
  ASSERT_TRUE(logind.emit(kPath, kManager, "PrepareForSleep", g_variant_new("(b)", TRUE)));
  monitor.stop();
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(Logind, ASignalFromAnotherPeerThanLogindIsIgnored) {
  testing::BusPeer logind(*bus_.address());
  ASSERT_TRUE(logind.own_name("org.freedesktop.login1"));
  testing::BusPeer impostor(*bus_.address());
  Events events;
  auto monitor = PowerMonitor::start(events.subscriber(), on_bus(*bus_.address()));
  ASSERT_EQ(monitor.capability().signal_source, PowerSignalSource::Logind);

  ASSERT_TRUE(impostor.emit(kPath, kManager, "PrepareForSleep", g_variant_new("(b)", TRUE)));
  ASSERT_TRUE(logind.emit(kPath, kManager, "PrepareForSleep", g_variant_new("(s)", "not a flag")));
  ASSERT_TRUE(logind.emit(kPath, kManager, "PrepareForSleep", g_variant_new("(b)", FALSE)));  // no suspend before
  ASSERT_TRUE(logind.emit(kPath, kManager, "PrepareForSleep", g_variant_new("(b)", TRUE)));
  ASSERT_TRUE(logind.emit(kPath, kManager, "PrepareForSleep", g_variant_new("(b)", FALSE)));
  // Once logind's last resume is in, everything sent before it has been handled.
  ASSERT_TRUE(tavo_testing::wait_until([&] {
    const auto list = events.copy();
    return !list.empty() && std::holds_alternative<DidWake>(list.back());
  }));
  const auto list = events.copy();
  ASSERT_EQ(list.size(), 2u) << debug_text(list.front());
  EXPECT_TRUE(std::holds_alternative<WillSleep>(list[0]));
}

TEST_F(Logind, WithoutLogindOnTheBusTheMonitorRunsOnTheDetectorAlone) {
  Events events;
  auto monitor = PowerMonitor::start(events.subscriber(), on_bus(*bus_.address()));
  EXPECT_FALSE(monitor.capability().signal_source);
  EXPECT_EQ(monitor.capability().signal_detail, "D-Bus: org.freedesktop.login1 is not on the bus");
  EXPECT_TRUE(monitor.capability().gap_detection);
}

TEST(LogindUnreachable, ABusThatCannotBeReachedIsADBusError) {
  Events events;
  auto monitor = PowerMonitor::start(events.subscriber(), on_bus("unix:path=/nonexistent/tavo-bus"));
  ASSERT_TRUE(monitor.capability().signal_detail);
  EXPECT_EQ(monitor.capability().signal_detail->rfind("D-Bus: system bus: ", 0), 0u)
      << *monitor.capability().signal_detail;
}

}  // namespace
}  // namespace tavo_platform::power
