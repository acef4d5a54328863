// The nudge card's record without a shell: which nudge is pending and which height reports
// count.

#include "windows/nudge_window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavo_app::windows {
namespace {

ipc::NudgeRequest nudge(std::string id, ipc::NudgeKind kind = ipc::NudgeKind::forgot_to_start) {
  ipc::NudgeRequest n;
  n.id = std::move(id);
  n.kind = kind;
  return n;
}

TEST(NudgeWindowRecord, ARepeatedIdIsTheSameNudge) {
  auto card = NudgeWindow::create({});
  card->apply_nudge(nudge("a"), ipc::NudgeSurface::window);
  EXPECT_EQ(card->pending_id(), "a");
  card->report_height("a", 120);
  EXPECT_EQ(card->height(), 120);
  // Other fields, same id: nothing changes, not even the stored height.
  card->apply_nudge(nudge("a", ipc::NudgeKind::day_start), ipc::NudgeSurface::window);
  EXPECT_EQ(card->height(), 120);
  // Another nudge starts at 76 again.
  card->apply_nudge(nudge("b"), ipc::NudgeSurface::window);
  EXPECT_EQ(card->pending_id(), "b");
  EXPECT_EQ(card->height(), 76);
  card->apply_nudge(std::nullopt, ipc::NudgeSurface::window);
  EXPECT_FALSE(card->pending_id());
  card->apply_nudge(std::nullopt, ipc::NudgeSurface::window);
  EXPECT_FALSE(card->pending_id());
}

TEST(NudgeWindowRecord, HeightReportsCountOnlyForTheShownNudge) {
  auto card = NudgeWindow::create({});
  card->apply_nudge(nudge("n"), ipc::NudgeSurface::window);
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
    card->report_height(c.id, c.height);
    EXPECT_EQ(card->height(), c.stored) << c.id << " " << c.height;
  }
  // A panel-card nudge has no window to size.
  card->apply_nudge(nudge("p"), ipc::NudgeSurface::panel_card);
  card->report_height("p", 200);
  EXPECT_EQ(card->height(), 76);
}

}  // namespace
}  // namespace tavo_app::windows
