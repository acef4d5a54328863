#include "tavo_core/log.hpp"

#include <gtest/gtest.h>

namespace tlog = tavo_core::log;

TEST(Log, CaptureSeesLinesWithTargetWhateverTheFilter) {
  tlog::Capture capture;
  tlog::debug("tavo_core::lenient", "field {} fell back", "language");
  tlog::warn("zarvo_graph::change_bus", "store moved aside");
  EXPECT_TRUE(capture.contains(tlog::Level::debug, "tavo_core::lenient", "language fell back"));
  EXPECT_TRUE(capture.contains(tlog::Level::warn, "zarvo_graph::change_bus", "moved aside"));
  EXPECT_FALSE(capture.contains(tlog::Level::error, "zarvo_graph::change_bus", "moved aside"));
  EXPECT_EQ(capture.records().size(), 2u);
}

TEST(LogFilter, DirectivesChooseByTheLongestCoveringTarget) {
  auto f = tlog::Filter::parse("warn,tavo_app=debug,tavo_app::surface=error");
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->enabled(tlog::Level::debug, "tavo_app"));
  EXPECT_TRUE(f->enabled(tlog::Level::debug, "tavo_app::teardown"));
  EXPECT_FALSE(f->enabled(tlog::Level::warn, "tavo_app::surface"));
  EXPECT_TRUE(f->enabled(tlog::Level::error, "tavo_app::surface::tray"));
  EXPECT_FALSE(f->enabled(tlog::Level::debug, "tavo_apple"));  // covers whole modules only
  EXPECT_TRUE(f->enabled(tlog::Level::warn, "tavo_storage::db"));
  EXPECT_FALSE(f->enabled(tlog::Level::info, "tavo_storage::db"));
  EXPECT_EQ(f->most_verbose(), tlog::Level::debug);
}

TEST(LogFilter, PlainLevelsTargetsAloneAndOff) {
  auto info = tlog::Filter::parse("info");
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->enabled(tlog::Level::info, "x"));
  EXPECT_FALSE(info->enabled(tlog::Level::debug, "x"));
  auto only = tlog::Filter::parse("tavo_app");
  ASSERT_TRUE(only);
  EXPECT_TRUE(only->enabled(tlog::Level::trace, "tavo_app::x"));
  EXPECT_FALSE(only->enabled(tlog::Level::error, "zarvo_graph"));
  auto off = tlog::Filter::parse("DEBUG,tavo_core::lenient=off");
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->enabled(tlog::Level::error, "tavo_core::lenient"));
  EXPECT_TRUE(off->enabled(tlog::Level::debug, "tavo_core"));
}

TEST(LogFilter, AnInvalidListIsRefusedWhole) {
  for (const char* bad : {"", "tavo_app=loud", "=debug", "info,tavo app=debug", "tavo_app[span]=debug"}) {
    EXPECT_FALSE(tlog::Filter::parse(bad)) << bad;
  }
}

TEST(LogLine, TimeLevelTargetAndMessage) {
  const auto at = std::chrono::system_clock::time_point(std::chrono::microseconds(1772352942123456));
  EXPECT_EQ(tlog::format_line(tlog::Level::info, "tavo_app::surface", "hello", at, false),
            "2026-03-01T08:15:42.123456Z  INFO tavo_app::surface: hello");
  EXPECT_EQ(tlog::format_line(tlog::Level::warn, "", "careful", at, false), "2026-03-01T08:15:42.123456Z  WARN careful");
  EXPECT_EQ(tlog::format_line(tlog::Level::error, "", "x", at, false), "2026-03-01T08:15:42.123456Z ERROR x");
  const std::string coloured = tlog::format_line(tlog::Level::error, "", "x", at, true);
  EXPECT_NE(coloured.find("\x1b[31mERROR\x1b[0m"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[2m2026-03-01T08:15:42.123456Z\x1b[0m"), std::string::npos);
}
