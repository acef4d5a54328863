#include "tavo_core/log.hpp"

#include <gtest/gtest.h>

namespace tlog = tavo_core::log;

TEST(Log, CaptureSeesLinesWithTargetWhateverTheFilter) {
  tlog::Capture capture;
  tlog::debug("tavo_core::lenient", "field {} fell back", "language");
  tlog::warn("tavo_storage::db", "store moved aside");
  EXPECT_TRUE(capture.contains(tlog::Level::debug, "tavo_core::lenient", "language fell back"));
  EXPECT_TRUE(capture.contains(tlog::Level::warn, "tavo_storage::db", "moved aside"));
  EXPECT_FALSE(capture.contains(tlog::Level::error, "tavo_storage::db", "moved aside"));
  EXPECT_EQ(capture.records().size(), 2u);
}
