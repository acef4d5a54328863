// What the mini timer's page is told: idle, one timer or several, in the label modes.

#include "small_windows/mini/state_view.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tavo_app/ipc/snapshot_json.hpp"

namespace tavo_app::surface::mini {
namespace {

tavo_core::Instant at(unsigned hour, unsigned minute) { return *tavo_core::Instant::from_civil(2026, 3, 2, hour, minute, 0); }

ipc::RunningTimer timer(std::string id, std::string project, std::optional<std::string> color, tavo_core::Instant start) {
  ipc::RunningTimer t;
  t.entry_id = std::move(id);
  t.project_id = "p-" + project;
  t.project_name = project;
  t.client_color = std::move(color);
  t.started_at = start;
  return t;
}

std::vector<ipc::MiniTimerProject> projects(std::initializer_list<const char*> names) {
  std::vector<ipc::MiniTimerProject> out;
  for (const char* n : names) out.push_back({std::string("p-") + n, n, std::string("#112233")});
  return out;
}

TEST(MiniView, IdleOffersTheNextProjectAndListsTheTwoAfterIt) {
  const auto view = build_state({}, at(10, 0), settings::TrayLabelMode::task_and_time, "en", projects({"A", "B", "C", "D"}));
  EXPECT_EQ(view.icon_state, tavo_core::calc::status_title::IconState::idle);
  EXPECT_EQ(view.next_project_id, "p-A");
  EXPECT_EQ(view.next_project_name, "A");
  EXPECT_EQ(view.action_label, "Start timer for A");
  EXPECT_EQ(view.next_prefix, "Continue with");
  EXPECT_EQ(view.color, "#112233");
  ASSERT_EQ(view.projects.size(), 2u);
  EXPECT_EQ(view.projects[0].name, "B");
  EXPECT_EQ(view.projects[1].name, "C");
  EXPECT_FALSE(view.task);
  EXPECT_FALSE(view.time);
  EXPECT_EQ(view.a11y_label, "Tavo – no timer running");
  EXPECT_TRUE(view.rows.empty());

  const auto empty = build_state({}, at(10, 0), settings::TrayLabelMode::task_and_time, "en", {});
  EXPECT_FALSE(empty.next_project_id);
  EXPECT_FALSE(empty.action_label);
  EXPECT_FALSE(empty.color);
}

TEST(MiniView, OneTimerFollowsTheLabelMode) {
  const std::vector timers{timer("e1", "Site", "#E9B949", at(8, 55))};
  struct Case {
    settings::TrayLabelMode mode;
    std::optional<std::string> task;
    std::optional<std::string> time;
  } cases[] = {
      {settings::TrayLabelMode::task_and_time, "Site", "01:05"},
      {settings::TrayLabelMode::time_only, std::nullopt, "01:05"},
      {settings::TrayLabelMode::off, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto view = build_state(timers, at(10, 0), c.mode, "en", projects({"Site", "Other"}));
    EXPECT_EQ(view.icon_state, tavo_core::calc::status_title::IconState::running);
    EXPECT_EQ(view.task, c.task) << static_cast<int>(c.mode);
    EXPECT_EQ(view.time, c.time) << static_cast<int>(c.mode);
    EXPECT_EQ(view.entry_id, "e1");
    EXPECT_EQ(view.color, "#E9B949");
    EXPECT_EQ(view.action_label, "Stop Site");
    EXPECT_EQ(view.a11y_label, "Tavo: Site - 01:05");
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].stop_label, "Stop Site");
    ASSERT_EQ(view.projects.size(), 1u) << "the running project is not offered";
    EXPECT_EQ(view.projects[0].name, "Other");
    EXPECT_TRUE(view.dot_colors.empty());
  }
}

TEST(MiniView, SeveralTimersShowFourDotsAndCountTheRest) {
  std::vector<ipc::RunningTimer> five;
  for (int i = 0; i < 5; ++i) five.push_back(timer("e" + std::to_string(i), "P" + std::to_string(i), std::nullopt, at(9, i)));
  five[1].client_color = "#80112233";
  const auto view = build_state(five, at(10, 0), settings::TrayLabelMode::task_and_time, "en", {});
  EXPECT_EQ(view.icon_state, tavo_core::calc::status_title::IconState::multi);
  ASSERT_EQ(view.dot_colors.size(), 4u);
  EXPECT_EQ(view.dot_colors[0], "#E9B949");
  EXPECT_EQ(view.dot_colors[1], "#11223380");
  EXPECT_EQ(view.overflow, 1u);
  EXPECT_EQ(view.rows.size(), 5u);
  EXPECT_EQ(view.time, "01:00") << "from the earliest start";
  EXPECT_FALSE(view.task);
  EXPECT_FALSE(view.entry_id);
  EXPECT_FALSE(view.action_label);

  auto seven = five;
  seven.push_back(timer("e5", "P5", std::nullopt, at(9, 30)));
  seven.push_back(timer("e6", "P6", std::nullopt, at(9, 40)));
  EXPECT_EQ(build_state(seven, at(10, 0), settings::TrayLabelMode::task_and_time, "en", {}).rows.size(), 6u);
}

TEST(MiniView, TheSameStateWritesTheSameText) {
  const std::vector timers{timer("e1", "Site", std::nullopt, at(8, 55))};
  const auto a = ipc::mini_timer_view_text(build_state(timers, at(10, 0), settings::TrayLabelMode::task_and_time, "en", {}));
  const auto b = ipc::mini_timer_view_text(build_state(timers, at(10, 0), settings::TrayLabelMode::task_and_time, "en", {}));
  const auto later = ipc::mini_timer_view_text(build_state(timers, at(10, 1), settings::TrayLabelMode::task_and_time, "en", {}));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, later) << "a new minute is a new state";
  EXPECT_NE(a.find("\"iconState\":\"running\""), std::string::npos) << a;
}

}  // namespace
}  // namespace tavo_app::surface::mini
