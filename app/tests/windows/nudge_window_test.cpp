// The nudge card's record without a shell: which nudge is pending and which height reports
// count.

#include "small_windows/nudge/nudge.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavo_app::surface::nudge {
namespace {

ipc::NudgeRequest nudge(std::string id, ipc::NudgeKind kind = ipc::NudgeKind::forgot_to_start) {
  ipc::NudgeRequest n;
  n.id = std::move(id);
  n.kind = kind;
  return n;
}

TEST(NudgeWindowRecord, ARepeatedIdIsTheSameNudge) {
  auto card = make_nudge_window({});
  apply_nudge(card, nudge("a"), ipc::NudgeSurface::window);
  EXPECT_EQ(pending_id(*card), "a");
  nudge_report_height(card, "a", 120);
  EXPECT_EQ(height(*card), 120);
  // Other fields, same id: nothing changes, not even the stored height.
  apply_nudge(card, nudge("a", ipc::NudgeKind::day_start), ipc::NudgeSurface::window);
  EXPECT_EQ(height(*card), 120);
  // Another nudge starts at 76 again.
  apply_nudge(card, nudge("b"), ipc::NudgeSurface::window);
  EXPECT_EQ(pending_id(*card), "b");
  EXPECT_EQ(height(*card), 76);
  apply_nudge(card, std::nullopt, ipc::NudgeSurface::window);
  EXPECT_FALSE(pending_id(*card));
  apply_nudge(card, std::nullopt, ipc::NudgeSurface::window);
  EXPECT_FALSE(pending_id(*card));
}

TEST(NudgeWindowRecord, HeightReportsCountOnlyForTheShownNudge) {
  auto card = make_nudge_window({});
  apply_nudge(card, nudge("n"), ipc::NudgeSurface::window);
  struct Case {
    std::string id;
    double height;
    double stored;
  } cases[] = {
      {"n", 50, 76},
      {"n", 0, 76},
      {"n", -3, 76},
      {"n", std::numeric_limits<double>::infinity(), 76},
      {"n", std::nan(""), 76},
      {"other", 200, 76},
      {"n", 76.2, 77},
      {"n", 120.2, 121},
      {"n", 121, 121},
  };
  for (const auto& c : cases) {
    nudge_report_height(card, c.id, c.height);
    EXPECT_EQ(height(*card), c.stored) << c.id << " " << c.height;
  }
  // A panel-card nudge has no window to size.
  apply_nudge(card, nudge("p"), ipc::NudgeSurface::panel_card);
  nudge_report_height(card, "p", 200);
  EXPECT_EQ(height(*card), 76);
}

}  // namespace
}  // namespace tavo_app::surface::nudge
