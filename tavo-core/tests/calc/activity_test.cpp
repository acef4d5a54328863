#include "tavo_core/calc/activity.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "calc/calc_test_support.hpp"
#include "tavo_core/calc/day_timeline/gaps.hpp"

using calc_test::at;
using tavo_core::Span;
using tavo_core::ActivitySample;
using tavo_core::calc::activity_minutes;
namespace day_timeline = tavo_core::calc::day_timeline;

namespace {

ActivitySample sample(tavo_core::Instant t, std::optional<std::string> name = std::nullopt,
                      std::optional<std::string> title = std::nullopt, std::optional<std::string> bundle = std::nullopt) {
  ActivitySample s;
  s.timestamp = t;
  s.app_name = std::move(name);
  s.window_title = std::move(title);
  s.app_bundle_id = std::move(bundle);
  return s;
}

std::vector<std::int64_t> minutes_of(const tavo_core::calc::ActivityIndex& index) {
  return {index.active_minutes.begin(), index.active_minutes.end()};
}

}  // namespace

TEST(ActivityIndex, FillsHolesOfUpToFiveMinutes) {
  const auto day = at(0);
  const std::vector<ActivitySample> samples = {sample(at(9, 0, 10)), sample(at(9, 0, 50)), sample(at(9, 3, 30))};
  EXPECT_EQ(minutes_of(activity_minutes(samples, day)), (std::vector<std::int64_t>{540, 541, 542, 543}));

  const std::vector<ActivitySample> five_hole = {sample(at(9, 0)), sample(at(9, 6))};
  EXPECT_EQ(minutes_of(activity_minutes(five_hole, day)),
            (std::vector<std::int64_t>{540, 541, 542, 543, 544, 545, 546}));

  const std::vector<ActivitySample> six_hole = {sample(at(9, 0)), sample(at(9, 7))};
  const auto apart = activity_minutes(six_hole, day);
  EXPECT_EQ(minutes_of(apart), (std::vector<std::int64_t>{540, 547}));
  EXPECT_TRUE(apart.app_names.empty());  // the holes fill no values
}

TEST(ActivityIndex, LastSampleWinsFieldByField) {
  const auto day = at(0);
  ActivitySample no_stamp = sample(at(9), "Ghost");
  no_stamp.timestamp.reset();
  const std::vector<ActivitySample> samples = {
      sample(*tavo_core::Instant::from_unix(day.unix_seconds() - 30), "Early"),
      sample(at(9, 0, 5), "A", "T", "com.a"),
      sample(at(9, 0, 40), "B", std::nullopt, ""),
      sample(at(9, 1), "", "   \t", "com.c"),
      no_stamp,
  };
  const auto index = activity_minutes(samples, day);
  EXPECT_EQ(index.app_names.at(540), "B");
  EXPECT_EQ(index.window_titles.at(540), "T");
  EXPECT_EQ(index.bundle_ids.at(540), "com.a");     // an empty identifier is not recorded
  EXPECT_FALSE(index.app_names.contains(541));      // empty name
  EXPECT_FALSE(index.window_titles.contains(541));  // blank title
  EXPECT_EQ(index.bundle_ids.at(541), "com.c");
  EXPECT_EQ(index.app_names.at(0), "Early");  // 30 s before the day start is minute 0
  EXPECT_EQ(index.active_minutes.size(), 3u);  // minutes 0, 540 and 541; the sample without a time stamp is skipped
}

TEST(ActivityValues, CountsAndRanksValuesInASpan) {
  const auto day = at(0);
  tavo_core::calc::MinuteValues values;
  for (std::int64_t m = 600; m < 603; ++m) values[m] = "A";
  for (std::int64_t m = 603; m < 608; ++m) values[m] = "B";
  for (std::int64_t m = 608; m < 611; ++m) values[m] = "C";
  const Span span{at(10), at(10, 11)};
  const auto counts = tavo_core::calc::count_minutes_by_value(span, day, values);
  EXPECT_EQ(counts.at("A"), 3);
  EXPECT_EQ(counts.at("B"), 5);
  EXPECT_EQ(counts.at("C"), 3);
  EXPECT_EQ(tavo_core::calc::top_values_in_span(span, day, values, 2), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(tavo_core::calc::top_value_in_span(span, day, values), "B");
  EXPECT_EQ(tavo_core::calc::dominant_value_in_span(span, day, values), "B");

  // A tie goes to the smaller value in byte order.
  values[602] = "Z";
  values[601] = "Z";
  values[600] = "a";
  values[603] = "a";
  const Span four{at(10), at(10, 4)};
  EXPECT_EQ(tavo_core::calc::dominant_value_in_span(four, day, values), "Z");
  EXPECT_EQ(tavo_core::calc::top_value_in_span(four, day, values), "Z");

  // A span that ends within its start minute still counts that minute.
  const Span inside{at(10, 5, 10), at(10, 5, 20)};
  EXPECT_EQ(tavo_core::calc::count_minutes_by_value(inside, day, values).at("B"), 1);
  EXPECT_FALSE(tavo_core::calc::top_value_in_span(Span{at(12), at(13)}, day, values));
  EXPECT_TRUE(tavo_core::calc::count_minutes_by_value(Span{at(10, 5), at(10, 5)}, day, values).empty());
}

TEST(FindGaps, MergesOverlapsAndKeepsOnlyLongerGaps) {
  struct Case {
    std::vector<Span> spans;
    std::vector<Span> gaps;
  };
  const Case cases[] = {
      {{{at(9), at(10)}, {at(9, 30), at(9, 45)}, {at(10, 6), at(11)}}, {{at(10), at(10, 6)}}},
      {{{at(9), at(10)}, {at(9, 30), at(9, 45)}, {at(10, 5), at(11)}}, {}},
      {{{at(10, 6), at(11)}, {at(9), at(10)}}, {{at(10), at(10, 6)}}},             // unsorted input
      {{{at(9), at(10)}, {at(10, 5, 1), at(11)}}, {{at(10), at(10, 5, 1)}}},      // 301 s
      {{{at(9), at(10)}, {at(12), at(12)}, {at(11), at(11, 30)}}, {{at(10), at(11)}}},  // empty span ignored
      {{}, {}},
  };
  for (const auto& c : cases) {
    const auto gaps = day_timeline::find_gaps(c.spans, 300);
    ASSERT_EQ(gaps.size(), c.gaps.size());
    for (std::size_t i = 0; i < gaps.size(); ++i) {
      EXPECT_EQ(gaps[i].start, c.gaps[i].start);
      EXPECT_EQ(gaps[i].end, c.gaps[i].end);
    }
  }
}

TEST(ActiveRuns, WidensGapsToWholeMinutes) {
  const auto day = at(0);
  std::set<std::int64_t> active;
  for (std::int64_t m = 600; m <= 603; ++m) active.insert(m);
  for (std::int64_t m = 606; m <= 615; ++m) active.insert(m);
  const std::vector<Span> gaps = {{at(10, 0, 30), at(10, 10, 15)}};
  const auto runs = day_timeline::active_runs_in_gaps(gaps, active, day);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].start, at(10));
  EXPECT_EQ(runs[0].end, at(10, 4));
  EXPECT_EQ(runs[1].start, at(10, 6));
  EXPECT_EQ(runs[1].end, at(10, 11));
  EXPECT_TRUE(day_timeline::active_runs_in_gaps(gaps, {}, day).empty());
}

TEST(UntrackedActivity, CountsTheStretchUpToTheEnd) {
  const auto day = at(0);
  std::set<std::int64_t> active;
  for (std::int64_t m = 540; m < 560; ++m) active.insert(m);  // 09:00-09:20
  for (std::int64_t m = 600; m < 630; ++m) active.insert(m);  // 10:00-10:30
  const std::vector<Span> tracked = {{at(8), at(9, 10)}};
  const auto runs = day_timeline::untracked_activity(tracked, active, day, at(10, 20));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].start, at(9, 10));
  EXPECT_EQ(runs[0].end, at(9, 20));
  EXPECT_EQ(runs[1].start, at(10));
  EXPECT_EQ(runs[1].end, at(10, 20));
  const auto [minutes, count] = day_timeline::untracked_active_minutes(tracked, active, day, at(10, 20));
  EXPECT_EQ(minutes, 30);
  EXPECT_EQ(count, 2);

  // Up to five minutes after the last tracked time is no gap yet.
  EXPECT_TRUE(day_timeline::untracked_activity(tracked, active, day, at(9, 15)).empty());
}
