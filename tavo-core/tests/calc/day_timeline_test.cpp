#include "tavo_core/calc/day_timeline.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <vector>

#include "calc/calc_test_support.hpp"

using calc_test::at;
using calc_test::entry;
using tavo_core::Instant;
using tavo_core::TimeEntry;
namespace dt = tavo_core::calc::day_timeline;

namespace {

const Instant kDay = at(0);

Instant hours_from_day(double h) { return tavo_core::add_seconds_f64(kDay, h * 3600); }

std::vector<Instant> hours(std::initializer_list<double> hs) {
  std::vector<Instant> out;
  for (double h : hs) out.push_back(hours_from_day(h));
  return out;
}

}  // namespace

TEST(DayTimeline, EmptyDayShowsTheWholeDay) {
  const auto t = dt::build_day_timeline({}, kDay, at(12), true, nullptr);
  EXPECT_TRUE(t.blocks.empty());
  EXPECT_TRUE(t.gaps.empty());
  EXPECT_TRUE(t.segments.empty());
  EXPECT_EQ(t.lane_count, 1);
  EXPECT_EQ(t.tracked_seconds, 0);
  EXPECT_EQ(t.window.start, kDay);
  EXPECT_EQ(t.window.end, at(24));
  EXPECT_EQ(t.day_end, at(24));
  EXPECT_EQ(t.hour_ticks, hours({0, 4, 8, 12, 16, 20, 24}));
}

TEST(DayTimeline, ClipsEntriesToTheDay) {
  auto running = entry("run", "P", at(22), std::nullopt);
  running.is_running = true;
  const std::vector<TimeEntry> entries = {
      entry("night", "P", at(0) /*placeholder*/, at(1)),
      entry("at-end", "P", at(24), at(25)),
      entry("ends-at-start", "P", at(0), at(0)),
      entry("no-start", "P", std::nullopt, at(5)),
      entry("open", "P", at(23), std::nullopt),
      running,
  };
  auto with_night = entries;
  with_night[0].start_time = *Instant::from_unix(kDay.unix_seconds() - 3600);
  with_night[2].start_time = *Instant::from_unix(kDay.unix_seconds() - 3600);

  // A past day: entries without end run to the day's end.
  const auto past = dt::build_day_timeline(with_night, kDay, at(48), false, nullptr);
  ASSERT_EQ(past.blocks.size(), 3u);
  EXPECT_EQ(past.blocks[0].entry_id, "night");
  EXPECT_EQ(past.blocks[0].start, kDay);
  EXPECT_EQ(past.blocks[0].end, at(1));
  EXPECT_EQ(past.blocks[1].entry_id, "open");
  EXPECT_EQ(past.blocks[1].end, at(24));
  EXPECT_EQ(past.blocks[2].entry_id, "run");
  EXPECT_TRUE(past.blocks[2].running);

  // Today: they end at now.
  const auto today = dt::build_day_timeline(with_night, kDay, at(23, 30), true, nullptr);
  ASSERT_EQ(today.blocks.size(), 3u);
  EXPECT_EQ(today.blocks[1].end, at(23, 30));
  EXPECT_EQ(today.blocks[2].end, at(23, 30));
}

TEST(DayTimeline, LanesKeepProjectsTogether) {
  struct Case {
    std::vector<TimeEntry> entries;
    std::vector<std::int32_t> lanes;
    std::int32_t lane_count;
  };
  const Case cases[] = {
      {{entry("a", "P", at(9), at(10)), entry("b", "P", at(9, 30), at(11))}, {0, 1}, 2},
      {{entry("a", "P", at(9), at(10)), entry("b", "Q", at(9, 30), at(10, 30)), entry("c", "P", at(10, 15), at(11))},
       {0, 1, 0},
       2},
      {{entry("a", "P", at(9), at(10)), entry("b", "Q", at(10), at(11))}, {0, 0}, 1},
      {{entry("a", std::nullopt, at(9), at(10)), entry("b", std::nullopt, at(9), at(10))}, {0, 1}, 2},
  };
  for (const auto& c : cases) {
    const auto t = dt::build_day_timeline(c.entries, kDay, at(20), false, nullptr);
    ASSERT_EQ(t.blocks.size(), c.lanes.size());
    for (std::size_t i = 0; i < c.lanes.size(); ++i) EXPECT_EQ(t.blocks[i].lane, c.lanes[i]) << i;
    EXPECT_EQ(t.lane_count, c.lane_count);
  }
}

TEST(DayTimeline, CountersSkipUnassignedTime) {
  const std::vector<TimeEntry> entries = {entry("a", std::nullopt, at(9), at(10)),
                                          entry("b", std::nullopt, at(9), at(10)), entry("c", "P", at(9), at(9, 30)),
                                          entry("d", "Q", at(9), at(10))};
  const auto t = dt::build_day_timeline(entries, kDay, at(20), false, nullptr);
  EXPECT_EQ(t.unassigned_count, 2);
  EXPECT_DOUBLE_EQ(t.tracked_seconds, 5400);  // parallel blocks each count in full
  EXPECT_TRUE(t.blocks[0].unassigned);
  EXPECT_FALSE(t.blocks[2].unassigned);
}

TEST(DayTimeline, LaneAssignmentPacksGroupsOnFreeBands) {
  using tavo_core::Span;
  const std::vector<Span> spans = {{at(9), at(12)}, {at(10), at(11)}, {at(10), at(10, 30)}, {at(13), at(14)}};
  const std::vector<std::optional<std::string>> keys = {"P", "Q", "Q", std::nullopt};
  // Q's two overlapping members need two sub-lanes; base 0 is taken by P, so Q goes to 1 and 2.
  EXPECT_EQ(dt::assign_lanes(spans, keys), (std::vector<std::int32_t>{0, 1, 2, 0}));
}

TEST(DayTimeline, VisibleWindowAndHourMarks) {
  struct Case {
    std::vector<tavo_core::Span> spans;
    std::optional<Instant> now;
    double from, to;
    std::vector<double> ticks;
  };
  const Case cases[] = {
      {{{at(10), at(11)}}, std::nullopt, 7, 14, {8, 10, 12, 14}},
      {{{at(0, 10), at(1)}}, std::nullopt, 0, 7, {0, 2, 4, 6}},
      {{{at(22), at(23, 50)}}, std::nullopt, 18, 24, {18, 19, 20, 21, 22, 23, 24}},
      {{{at(10), at(11)}}, at(16), 9, 17, {10, 12, 14, 16}},  // today: now widens the window
      {{{at(1), at(23)}}, std::nullopt, 0, 24, {0, 4, 8, 12, 16, 20, 24}},
  };
  for (const auto& c : cases) {
    const auto w = dt::visible_window(c.spans, kDay, c.now, 1800, 21600);
    EXPECT_EQ(w.start, hours_from_day(c.from));
    EXPECT_EQ(w.end, hours_from_day(c.to));
    std::vector<Instant> expected;
    for (double h : c.ticks) expected.push_back(hours_from_day(h));
    EXPECT_EQ(dt::hour_ticks(w, kDay), expected);
  }
}

TEST(DayTimeline, HourMarkStepsFollowTheWindowLength) {
  struct Case {
    double hours;
    double step;
  };
  const Case cases[] = {{6, 1}, {7, 2}, {12, 2}, {13, 3}, {18, 3}, {19, 4}, {24, 4}, {25, 6}, {36, 6}, {37, 12}};
  for (const auto& c : cases) {
    const auto ticks = dt::hour_ticks({kDay, hours_from_day(c.hours)}, kDay);
    ASSERT_GE(ticks.size(), 2u) << c.hours;
    EXPECT_DOUBLE_EQ(tavo_core::seconds_between(ticks[0], ticks[1]), c.step * 3600) << c.hours;
  }
}

TEST(DayTimeline, GapsAndActivitySegments) {
  const std::vector<TimeEntry> entries = {entry("a", "P", at(9), at(10)), entry("b", "P", at(10, 5), at(11)),
                                          entry("c", "P", at(11, 5, 1), at(12))};
  tavo_core::calc::ActivityIndex index;
  for (std::int64_t m = 9 * 60 + 10; m < 9 * 60 + 20; ++m) index.active_minutes.insert(m);  // inside a block
  for (std::int64_t m = 11 * 60 + 1; m < 11 * 60 + 4; ++m) {
    index.active_minutes.insert(m);
    index.app_names[m] = m == 11 * 60 + 1 ? "Editor" : "Browser";
    index.window_titles[m] = "Docs";
  }
  const auto t = dt::build_day_timeline(entries, kDay, at(20), false, &index);
  ASSERT_EQ(t.gaps.size(), 1u);  // 300 s between a and b is no gap, 301 s is
  EXPECT_EQ(t.gaps[0].start, at(11));
  EXPECT_EQ(t.gaps[0].end, at(11, 5, 1));
  ASSERT_EQ(t.segments.size(), 1u);
  EXPECT_EQ(t.segments[0].start, at(11, 1));
  EXPECT_EQ(t.segments[0].end, at(11, 4));
  EXPECT_EQ(t.segments[0].top_apps, (std::vector<std::string>{"Browser", "Editor"}));
  EXPECT_EQ(t.segments[0].top_titles, (std::vector<std::string>{"Docs"}));
}

TEST(DayTimeline, JsonFormHasTheFrontEndsKeys) {
  const std::vector<TimeEntry> entries = {entry("a", "P", at(9), at(10, 0, 0, 500'000'000))};
  auto built = dt::build_day_timeline(entries, kDay, at(20), false, nullptr);
  EXPECT_DOUBLE_EQ(built.tracked_seconds, 3600.5);
  auto record = dt::complete_day_timeline(std::move(built), -1, true);
  record.blocks[0].project_name = "Site";
  const nlohmann::ordered_json j = record;
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"dayOffset", "dayStart", "dayEnd", "isToday", "window", "hourTicks",
                                            "blocks", "laneCount", "gaps", "segments", "trackedSeconds",
                                            "unassignedCount", "captureEnabled"}));
  EXPECT_EQ(j["trackedSeconds"], 3600);
  EXPECT_EQ(j["dayOffset"], -1);
  EXPECT_EQ(j["dayStart"], "2024-05-06T00:00:00Z");
  EXPECT_EQ(j["window"]["start"], "2024-05-06T06:00:00Z");
  EXPECT_EQ(j["blocks"][0]["end"], "2024-05-06T10:00:00.500Z");
  EXPECT_EQ(j["blocks"][0].dump(),
            R"({"entryId":"a","start":"2024-05-06T09:00:00Z","end":"2024-05-06T10:00:00.500Z","lane":0,)"
            R"("unassigned":false,"running":false,"color":null,"description":null,"notes":null,"clientName":null,)"
            R"("projectName":"Site","projectId":null})");
}

TEST(DayTimeline, ADayOfOtherLengthEndsWhereItIsGiven) {
  struct Case {
    double hours;
  };
  for (const Case c : {Case{23}, Case{25}}) {
    const Instant end = hours_from_day(c.hours);
    const std::vector<TimeEntry> entries = {entry("late", "P", hours_from_day(c.hours - 1), hours_from_day(c.hours + 1)),
                                            entry("after", "P", end, hours_from_day(c.hours + 2))};
    const auto t = dt::build_day_timeline(entries, kDay, end, hours_from_day(48), false, nullptr);
    EXPECT_EQ(t.day_end, end) << c.hours;
    ASSERT_EQ(t.blocks.size(), 1u) << c.hours;
    EXPECT_EQ(t.blocks[0].end, end) << c.hours;
    EXPECT_EQ(t.tracked_seconds, 3600) << c.hours;
    EXPECT_LE(t.window.end, end) << c.hours;
    const auto empty = dt::build_day_timeline({}, kDay, end, hours_from_day(48), false, nullptr);
    EXPECT_EQ(empty.window.end, end) << c.hours;
  }
}
