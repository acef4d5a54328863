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
