#include "tavo_app/persisted/persisted_runtime.hpp"
#include "tavo_core/lenient.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "tavo_core/lenient.hpp"
#include "test_support.hpp"

using namespace tavo_app::state;
using tavo_app::testing::read_file;
using tavo_app::testing::rejected;
using tavo_app::testing::TempDir;
using tavo_app::testing::warnings;
using tavo_app::testing::write_file;
namespace fs = std::filesystem;
namespace tlog = tavo_core::log;

namespace {

const std::string kDefaultsText = R"({
  "hasCompletedOnboarding": false,
  "onboardingPhase": null,
  "recentProjectIds": [],
  "appProjectAssociations": {},
  "nudge": {
    "lastShownAt": null,
    "snoozedUntil": null,
    "mutedUntil": null,
    "suppressedApps": [],
    "ignoreCounts": {},
    "lastDayStartDate": null,
    "lastReviewDate": null
  },
  "lastBackupAt": null,
  "lastUpdateCheckAt": null,
  "agentTrackingEnabled": {
    "claude": false,
    "codex": false,
    "antigravity": false
  },
  "didBackfillFrozenEarnings": false,
  "autoBackupDefaultApplied": false,
  "storeRecoveryBackupPath": null,
  "windowCloseHintShown": false,
  "miniTimer": {
    "placement": null
  },
  "internalHintDismissed": false
})";

// Every value away from its default, in the written layout.
const std::string kFullText = R"({
  "hasCompletedOnboarding": true,
  "onboardingPhase": "trayHint",
  "recentProjectIds": [
    "p3",
    "P3",
    "p1",
    "p2",
    "p5",
    "p6",
    "p7"
  ],
  "appProjectAssociations": {
    "Code": {
      "p1": 9223372036854775807
    },
    "com.apple.Safari": {
      "p1": 2,
      "p2": -1
    }
  },
  "nudge": {
    "lastShownAt": "2025-03-01T09:00:00Z",
    "snoozedUntil": "2025-03-01T09:00:00.500Z",
    "mutedUntil": "2025-03-01T09:00:00.001500Z",
    "suppressedApps": [
      "b",
      "a",
      "b"
    ],
    "ignoreCounts": {
      "a": 3,
      "b": -9223372036854775808
    },
    "lastDayStartDate": "2025-03-01T09:00:00.000000100Z",
    "lastReviewDate": "1999-12-31T23:59:59.999999999Z"
  },
  "lastBackupAt": "2026-01-02T03:04:05.678Z",
  "lastUpdateCheckAt": "2026-01-02T03:04:05Z",
  "deferredIdleRecovery": {
    "idleStart": "2026-01-02T02:00:00Z",
    "entryIds": [
      "e1",
      "e2"
    ]
  },
  "agentTrackingEnabled": {
    "claude": true,
    "codex": false,
    "antigravity": true
  },
  "didBackfillFrozenEarnings": true,
  "autoBackupDefaultApplied": true,
  "storeRecoveryBackupPath": "/home/u/.local/share/tavo/recovery/tavo \"1\".sqlite",
  "windowCloseHintShown": true,
  "miniTimer": {
    "placement": {
      "corner": "bottomRight",
      "dx": -12.5,
      "dy": 8.0,
      "monitor": "DP-1",
      "taskbar": true
    }
  },
  "internalHintDismissed": true
})";

PersistedRuntime decode(const std::string& text) { return tavo_core::lenient::decode<PersistedRuntime>(text); }

std::string text_of(const PersistedRuntime& state) {
  TempDir tmp;
  auto path = tmp.path() / "state.json";
  EXPECT_TRUE(save_state(state, path).has_value());
  return read_file(path).value_or("");
}

tavo_core::Instant at(int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s, std::uint32_t ns = 0) {
  return *tavo_core::Instant::from_civil(y, mo, d, h, mi, s, ns);
}

}  // namespace

TEST(StateFile, DefaultsAreWrittenInFull) { EXPECT_EQ(text_of(PersistedRuntime{}), kDefaultsText); }

TEST(StateFile, RoundTripIsByteExact) {
  for (const auto* text : {&kDefaultsText, &kFullText}) {
    TempDir tmp;
    auto path = tmp.path() / "state.json";
    write_file(path, *text);
    tlog::Capture capture;
    PersistedRuntime state = PersistedRuntime::load(path);
    EXPECT_TRUE(capture.records().empty());
    ASSERT_TRUE(save_state(state, path).has_value());
    EXPECT_EQ(read_file(path), *text);
    EXPECT_EQ(tavo_app::testing::names_in(tmp.path()), std::vector<std::string>{"state.json"});
  }
  PersistedRuntime full = decode(kFullText);
  EXPECT_EQ(full.onboarding_phase, OnboardingPhase::tray_hint);
  EXPECT_EQ(full.nudge.muted_until, at(2025, 3, 1, 9, 0, 0, 1'500'000));
  ASSERT_TRUE(full.deferred_idle_recovery.has_value());
  EXPECT_EQ(full.deferred_idle_recovery->idle_start, at(2026, 1, 2, 2, 0, 0));
  ASSERT_TRUE(full.mini_timer.placement.has_value());
  EXPECT_EQ(full.mini_timer.placement->corner, PlacementCorner::bottom_right);
}

TEST(StateFile, ReadFormsAreNormalisedWhenWritten) {
  PersistedRuntime state = decode(R"({
    "nudge": {"mutedUntil": "2025-03-01 10:00:00+01:00", "ignoreCounts": {"b": 1, "a": 2}, "extra": 1},
    "deferredIdleRecovery": null,
    "agentTrackingEnabled": {"codex": true},
    "miniTimer": {"placement": {"corner": "topLeft", "dx": 12, "dy": 0.5, "x": 1}},
    "appProjectAssociations": {"y": {"b": 1, "a": 2}, "x": {}}
  })");
  std::string text = text_of(state);
  EXPECT_NE(text.find("\"mutedUntil\": \"2025-03-01T09:00:00Z\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"ignoreCounts\": {\n      \"a\": 2,\n      \"b\": 1\n    }"), std::string::npos) << text;
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_EQ(text.find("deferredIdleRecovery"), std::string::npos);
  EXPECT_NE(text.find("\"agentTrackingEnabled\": {\n    \"claude\": false,\n    \"codex\": true,\n    \"antigravity\": false\n  }"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"placement\": {\n      \"corner\": \"topLeft\",\n      \"dx\": 12.0,\n      \"dy\": 0.5,\n"
                      "      \"monitor\": null\n    }"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"appProjectAssociations\": {\n    \"x\": {},\n    \"y\": {\n      \"a\": 2,\n      \"b\": 1\n    }\n  }"),
            std::string::npos)
      << text;
}

TEST(StateFile, PlacementWithNonFiniteOffsetIsWrittenAsNullAndDroppedOnRead) {
  PersistedRuntime state;
  state.mini_timer.placement = MiniPlacement{PlacementCorner::top_right, std::numeric_limits<double>::infinity(), 1, {}, false};
  std::string text = text_of(state);
  EXPECT_NE(text.find("\"dx\": null"), std::string::npos);
  tlog::Capture capture;
  EXPECT_EQ(decode(text), PersistedRuntime{});
  EXPECT_EQ(warnings(capture, "tavo_core::lenient"), std::vector<std::string>{rejected("miniTimer.placement")});
}

TEST(StateFile, BadValueFallsBackPerFieldWithItsWarning) {
  struct Case {
    const char* text;
    std::function<void(PersistedRuntime&)> expect;
    std::vector<std::string> warned;
  };
  auto nothing = [](PersistedRuntime&) {};
  const std::vector<Case> cases = {
      {R"({"recentProjectIds": ["a", 5], "hasCompletedOnboarding": true})",
       [](PersistedRuntime& s) { s.has_completed_onboarding = true; }, {rejected("recentProjectIds")}},
      {R"({"appProjectAssociations": {"x": {"p": 2}, "y": {"q": "many"}}})",
       [](PersistedRuntime& s) { s.app_project_associations = {{"x", {{"p", 2}}}}; },
       {rejected("appProjectAssociations.y")}},
      {R"({"appProjectAssociations": {"x": {"p": 2, "q": 1.0}}})", nothing, {rejected("appProjectAssociations.x")}},
      {R"({"lastBackupAt": "yesterday", "windowCloseHintShown": true})",
       [](PersistedRuntime& s) { s.window_close_hint_shown = true; }, {rejected("lastBackupAt")}},
      {R"({"lastUpdateCheckAt": 5})", nothing, {rejected("lastUpdateCheckAt")}},
      {R"({"lastUpdateCheckAt": "9999-12-31T23:59:59-01:00"})", nothing, {rejected("lastUpdateCheckAt")}},
      {R"({"nudge": {"lastShownAt": "2025-03-01T09:00:00", "mutedUntil": "2025-03-01T09:00:00Z"}})",
       [](PersistedRuntime& s) { s.nudge.muted_until = at(2025, 3, 1, 9, 0, 0); }, {rejected("nudge.lastShownAt")}},
      {R"({"nudge": {"ignoreCounts": {"a": 1, "b": 1.5, "c": 9223372036854775808}}})",
       [](PersistedRuntime& s) { s.nudge.ignore_counts = {{"a", 1}}; },
       {rejected("nudge.ignoreCounts.b"), rejected("nudge.ignoreCounts.c")}},
      {R"({"nudge": {"ignoreCounts": [], "suppressedApps": ["a", 1]}})", nothing,
       {rejected("nudge.ignoreCounts"), rejected("nudge.suppressedApps")}},
      {R"({"nudge": {"suppressedApps": null}})", nothing, {rejected("nudge.suppressedApps")}},
      {R"({"nudge": null})", nothing, {rejected("nudge")}},
      {R"({"deferredIdleRecovery": {"idleStart": "2026-01-02T02:00:00", "entryIds": []}})", nothing,
       {rejected("deferredIdleRecovery")}},
      {R"({"deferredIdleRecovery": {"entryIds": []}})", nothing, {rejected("deferredIdleRecovery")}},
      {R"({"deferredIdleRecovery": {"idleStart": "2026-01-02T02:00:00Z", "entryIds": [1]}})", nothing,
       {rejected("deferredIdleRecovery")}},
      {R"({"deferredIdleRecovery": {"idleStart": "2026-01-02T02:00:00Z", "entryIds": []}})",
       [](PersistedRuntime& s) { s.deferred_idle_recovery = DeferredIdleRecovery{at(2026, 1, 2, 2, 0, 0), {}}; }, {}},
      {R"({"agentTrackingEnabled": {"claude": "yes", "codex": true}})",
       [](PersistedRuntime& s) { s.agent_tracking_enabled.codex = true; }, {rejected("agentTrackingEnabled.claude")}},
      {R"({"agentTrackingEnabled": null})", nothing, {rejected("agentTrackingEnabled")}},
      {R"({"onboardingPhase": "TrayHint"})", nothing, {rejected("onboardingPhase")}},
      {R"({"onboardingPhase": {"setup": null}})", [](PersistedRuntime& s) { s.onboarding_phase = OnboardingPhase::setup; }, {}},
      {R"({"miniTimer": {"placement": {"corner": "TopLeft", "dx": 1, "dy": 2}}, "internalHintDismissed": true})",
       [](PersistedRuntime& s) { s.internal_hint_dismissed = true; }, {rejected("miniTimer.placement")}},
      {R"({"miniTimer": {"placement": {"corner": "topLeft", "dx": 1}}})", nothing, {rejected("miniTimer.placement")}},
      {R"({"miniTimer": {"placement": {"corner": "topLeft", "dx": 1, "dy": 2, "taskbar": null}}})", nothing,
       {rejected("miniTimer.placement")}},
      {R"({"miniTimer": 3})", nothing, {rejected("miniTimer")}},
      {R"({"miniTimer": {"placement": ["bottomLeft", 1, 2]}})",
       [](PersistedRuntime& s) { s.mini_timer.placement = MiniPlacement{PlacementCorner::bottom_left, 1, 2, {}, false}; },
       {}},
      {R"({"storeRecoveryBackupPath": false})", nothing, {rejected("storeRecoveryBackupPath")}},
      // Positional form.
      {R"([true, "drag", ["p"]])",
       [](PersistedRuntime& s) {
         s.has_completed_onboarding = true;
         s.onboarding_phase = OnboardingPhase::drag;
         s.recent_project_ids = {"p"};
       },
       {}},
      {R"([false, null, [], {}, {}, null, null, null, {}, false, false, null, false, {}, false, 0])", nothing, {}},
  };
  for (const auto& c : cases) {
    tlog::Capture capture;
    PersistedRuntime expected;
    c.expect(expected);
    EXPECT_EQ(decode(c.text), expected) << c.text;
    EXPECT_EQ(warnings(capture, "tavo_core::lenient"), c.warned) << c.text;
  }
}

TEST(StateFile, LoadNeverWritesAndGivesDefaultsForUnreadableFiles) {
  TempDir tmp;
  tlog::Capture capture;
  EXPECT_EQ(PersistedRuntime::load(tmp.path() / "state.json"), PersistedRuntime{});
  EXPECT_TRUE(tavo_app::testing::names_in(tmp.path()).empty());
  EXPECT_TRUE(capture.records().empty());

  // A truncated file gives the defaults and is kept beside the path for the next save.
  const std::string truncated = "{\"hasCompletedOnboarding\": true";
  write_file(tmp.path() / "state.json", truncated);
  EXPECT_EQ(PersistedRuntime::load(tmp.path() / "state.json"), PersistedRuntime{});
  auto w = warnings(capture, "tavo_core::lenient");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_TRUE(w[0].starts_with("lenient decode: unreadable JSON (")) << w[0];
  auto names = tavo_app::testing::names_in(tmp.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("state.json.unreadable-")) << names[0];
  EXPECT_EQ(read_file(tmp.path() / names[0]), truncated);
}

TEST(StateFile, NotUtf8FileIsMovedAsideBeforeAnySave) {
  TempDir tmp;
  auto path = tmp.path() / "state.json";
  const std::string bytes = "{\"recentProjectIds\": [\"caf\xe9\"]}";
  write_file(path, bytes);
  tlog::Capture capture;
  PersistedRuntime state = PersistedRuntime::load(path);
  EXPECT_EQ(state, PersistedRuntime{});
  auto names = tavo_app::testing::names_in(tmp.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("state.json.unreadable-")) << names[0];
  EXPECT_EQ(warnings(capture, "tavo_app::state").size(), 1u);

  state.push_recent_project("p");
  ASSERT_TRUE(save_state(state, path).has_value());
  EXPECT_EQ(read_file(tmp.path() / names[0]), bytes);
  EXPECT_EQ(decode(read_file(path).value()).recent_project_ids, std::vector<std::string>{"p"});
}

TEST(StateFile, SaveCreatesTheFolderAndKeepsTargetOnFailure) {
  TempDir tmp;
  auto path = tmp.path() / "data" / "state.json";
  ASSERT_TRUE(save_state(PersistedRuntime{}, path).has_value());
  EXPECT_EQ(read_file(path), kDefaultsText);

  {
    tavo_app::testing::FileSizeLimit limit(16);  // the new text cannot be written whole
    auto failed = save_state(decode(kFullText), path);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind(), tavo_core::SettingsFileError::Kind::Io);
  }
  EXPECT_EQ(read_file(path), kDefaultsText);
  EXPECT_EQ(tavo_app::testing::names_in(tmp.path() / "data"), std::vector<std::string>{"state.json"});
}

TEST(RecentProjects, MostRecentFirstAtMostFive) {
  struct Case {
    std::vector<std::string> before;
    std::string pushed;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {{}, "a", {"a"}},
      {{"a", "b", "c", "d"}, "c", {"c", "a", "b", "d"}},
      {{"a", "b", "c", "d", "e"}, "f", {"f", "a", "b", "c", "d"}},
      {{"a", "b", "a", "c", "d", "e", "f"}, "a", {"a", "b", "c", "d", "e"}},
      {{"a", "b", "c", "d", "e", "f", "g"}, "x", {"x", "a", "b", "c", "d"}},
      {{"A", "b"}, "a", {"a", "A", "b"}},
  };
  for (const auto& c : cases) {
    PersistedRuntime state;
    state.recent_project_ids = c.before;
    state.push_recent_project(c.pushed);
    EXPECT_EQ(state.recent_project_ids, c.after);
  }
  EXPECT_EQ(decode(kFullText).recent_project_ids.size(), 7u) << "a longer list is kept as read";
}

TEST(MiniPlacement, EqualityIsExact) {
  MiniPlacement a{PlacementCorner::top_left, 1.0, 2.0, std::string("DP-1"), false};
  MiniPlacement b = a;
  EXPECT_EQ(a, b);
  b.monitor = "dp-1";
  EXPECT_NE(a, b);
  b = a;
  b.dx = 1.0000000000000002;
  EXPECT_NE(a, b);
  EXPECT_EQ(MiniTimerRuntime{}, MiniTimerRuntime{});
}
