#include <gtest/gtest.h>

#include "platform_support.hpp"
#include "tavo_platform/foreground/foreground.hpp"
#include "tavo_platform/platform_error.hpp"
#include "tavo_platform/power/power_monitor.hpp"

namespace tavo_platform {
namespace {

TEST(PlatformErrorText, EachKindHasItsDisplayText) {
  struct Case {
    PlatformError error;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{PlatformError::Kind::NoDisplay, "x"}, "no display session available: x"},
      {{PlatformError::Kind::X11, "x"}, "X11: x"},
      {{PlatformError::Kind::DBus, "x"}, "D-Bus: x"},
      {{PlatformError::Kind::Wayland, "x"}, "Wayland: x"},
      {{PlatformError::Kind::Win32, "x"}, "Win32: x"},
      {{PlatformError::Kind::Spawn, "x"}, "thread spawn failed: x"},
      {{PlatformError::Kind::Unsupported, "x"}, "unsupported: x"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_text(c.error), c.text);
}

TEST(DebugForms, NameEveryFieldAsTheLogsShowThem) {
  power::PowerCapability capability{power::PowerSignalSource::Logind, std::nullopt, true, false};
  EXPECT_EQ(power::debug_text(capability),
            "PowerCapability { signal_source: Some(Logind), signal_detail: None, gap_detection: true, "
            "suspend_clock: false }");
  EXPECT_EQ(power::debug_text(power::PowerEvent(power::ClockChanged{testing::at(9), -30.5})),
            "ClockChanged { at: 2026-03-02T09:00:00Z, delta_seconds: -30.5 }");
  EXPECT_EQ(foreground::debug_text(foreground::ForegroundAvailability(
                foreground::Unavailable{foreground::UnavailableReason::BackendFailed, "X11: \"lost\""})),
            "Unavailable { reason: BackendFailed, detail: Some(\"X11: \\\"lost\\\"\") }");
  EXPECT_EQ(foreground::debug_text(foreground::ForegroundApp{"linux:code", "Code", testing::at(9)}),
            "ForegroundApp { bundle_id: \"linux:code\", name: \"Code\", seen_at: 2026-03-02T09:00:00Z }");
}

}  // namespace
}  // namespace tavo_platform
