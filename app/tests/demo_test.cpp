#include "tavo_app/process/demo.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tavo_app::demo {
namespace {

TEST(DemoSwitch, OnlyAValueThatAsksForADemoIsRefused) {
  const DemoDecision off{};
  const DemoDecision refused{DemoDecision::Kind::refused, "TAVO_DEMO is ignored in release builds"};
  struct Case {
    std::optional<std::string> value;
    DemoDecision decision;
  };
  const Case cases[] = {
      {std::nullopt, off}, {"", off}, {"   ", off}, {"0", off}, {" 0 ", off}, {"\xff", off},
      {"1", refused},      {"yes", refused}, {"00", refused},
  };
  for (const auto& c : cases) EXPECT_EQ(decide(c.value), c.decision) << c.value.value_or("(unset)");
}

TEST(DemoSwitchDeathTest, ARefusalStopsTheStartWithOne) {
  EXPECT_EXIT(
      {
        ::setenv("TAVO_DEMO", "yes", 1);
        apply_demo_mode();
      },
      ::testing::ExitedWithCode(1), "Tavo: demo mode refused: TAVO_DEMO is ignored in release builds — not starting");
}

}  // namespace
}  // namespace tavo_app::demo
