// The panel's state machine as sequences of (event, time) → effects from a known state: tray
// clicks, toggles, double clicks, focus loss with and without holds, blur checks (stale, used
// up, hiding), modal counts, hide reasons and the open ids that tie a Hide to its Show.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tavo_app/panel/state.hpp"

namespace tavo_app::surface::panel {
namespace {

using ipc::PanelHideReason;
using ipc::PanelOpenReason;

struct Step {
  PanelEvent event;
  Millis now;
  PanelEffects expected;
};

struct Case {
  std::string name;
  PanelState start;
  std::vector<Step> steps;
};

PanelEffects shows(std::uint64_t open_id, PanelOpenReason reason) {
  return {effect::Show{open_id, reason}, effect::SetViewVisible{true}};
}
PanelEffects hides(std::uint64_t open_id, PanelHideReason reason) {
  return {effect::Hide{open_id, reason}, effect::SetViewVisible{false}};
}
const PanelEffects kNone{};
const PanelEffects kFocus{effect::Focus{}};

PanelState after(PanelState state, const std::vector<std::pair<PanelEvent, Millis>>& events) {
  for (const auto& [event, now] : events) PanelState::apply(state, event, now);
  return state;
}

const PanelState kHidden = PanelState::initial(ipc::PanelMode::popover);
// Shown by the tray at 1000 (opening 1) and focused.
const PanelState kShownFocused = after(kHidden, {{event::TrayDown{}, 1000}, {event::TrayUp{}, 1000}, {event::Focus{true}, 1010}});
// As above, then the focus went elsewhere at 2000 (blur check 1 scheduled).
const PanelState kShownBlurred = after(kShownFocused, {{event::Focus{false}, 2000}});
// Shown for the hotkey at 1000 and never focused.
const PanelState kShownUnfocused = after(kHidden, {{event::Ensure{PanelOpenReason::hotkey}, 1000}});
// Hidden by blur check 1 at 2100.
const PanelState kBlurHidden = after(kShownBlurred, {{event::BlurCheck{1, false}, 2100}});

std::string describe(const PanelEffects& effects) { return diagnostic(effects); }

TEST(PanelStateMachine, SequencesGiveTheirEffects) {
  const std::vector<Case> cases = {
      {"tray click on a fresh state shows for the tray",
       kHidden,
       {{event::TrayDown{}, 10, kNone}, {event::TrayUp{}, 20, shows(1, PanelOpenReason::tray)}}},
      {"tray click on a shown, focused panel hides it with toggle",
       kShownFocused,
       {{event::TrayDown{}, 3000, kNone}, {event::TrayUp{}, 3010, hides(1, PanelHideReason::toggle)}}},
      {"the click's own focus loss: the release closes, the later blur check is stale",
       kShownFocused,
       {{event::Focus{false}, 3000, {effect::ScheduleBlurCheck{1}}},
        {event::TrayDown{}, 3005, kNone},
        {event::TrayUp{}, 3050, hides(1, PanelHideReason::toggle)},
        {event::BlurCheck{1, false}, 3100, kNone}}},
      {"slow click: the blur check hides before the release, which leaves the panel closed",
       kShownFocused,
       {{event::TrayDown{}, 3000, kNone},
        {event::Focus{false}, 3001, {effect::ScheduleBlurCheck{1}}},
        {event::BlurCheck{1, false}, 3101, hides(1, PanelHideReason::blur)},
        {event::TrayUp{}, 3201, kNone}}},
      {"blur hide before the press: a release 399 ms after it does nothing",
       kBlurHidden,
       {{event::TrayDown{}, 2400, kNone}, {event::TrayUp{}, 2499, kNone}}},
      {"blur hide before the press: a release 400 ms after it opens again",
       kBlurHidden,
       {{event::TrayDown{}, 2450, kNone}, {event::TrayUp{}, 2500, shows(2, PanelOpenReason::tray)}}},
      {"blur hide: a tray click 300 ms later does nothing, one 500 ms later opens",
       kBlurHidden,
       {{event::TrayDown{}, 2390, kNone},
        {event::TrayUp{}, 2400, kNone},
        {event::TrayDown{}, 2590, kNone},
        {event::TrayUp{}, 2600, shows(2, PanelOpenReason::tray)}}},
      {"a blur hide debounces only the tray release, not a toggle",
       kBlurHidden,
       {{event::Toggle{PanelOpenReason::hotkey}, 2150, shows(2, PanelOpenReason::hotkey)}}},
      {"the mini timer's click shows for the mini timer and closes again",
       kHidden,
       {{event::MiniDown{}, 10, kNone},
        {event::MiniUp{}, 20, shows(1, PanelOpenReason::mini_timer)},
        {event::Focus{true}, 30, kNone},
        {event::MiniDown{}, 500, kNone},
        {event::MiniUp{}, 510, hides(1, PanelHideReason::toggle)}}},
      {"press on the tray and release on the mini timer are one gesture",
       kShownFocused,
       {{event::TrayDown{}, 3000, kNone}, {event::MiniUp{}, 3010, hides(1, PanelHideReason::toggle)}}},
      {"a release without a press while shown hides with toggle",
       kShownUnfocused,
       {{event::TrayUp{}, 3000, hides(1, PanelHideReason::toggle)}}},
      {"visible at the press and hidden since: the release does nothing",
       kShownFocused,
       {{event::TrayDown{}, 3000, kNone},
        {event::Esc{}, 3005, hides(1, PanelHideReason::esc)},
        {event::TrayUp{}, 3010, kNone}}},
      {"double click on a hidden panel shows for trayDouble; its release does nothing",
       kHidden,
       {{event::TrayDown{}, 10, kNone},
        {event::TrayUp{}, 20, shows(1, PanelOpenReason::tray)},
        {event::Focus{true}, 25, kNone},
        {event::TrayDown{}, 100, kNone},
        {event::TrayDouble{}, 110, kNone},
        {event::TrayUp{}, 120, kNone},
        {event::TrayDown{}, 900, kNone},
        {event::TrayUp{}, 910, hides(1, PanelHideReason::toggle)}}},
      {"TrayDouble alone on a hidden panel shows it; the next release does nothing",
       kHidden,
       {{event::TrayDouble{}, 10, shows(1, PanelOpenReason::tray_double)}, {event::TrayUp{}, 20, kNone}}},
      {"TrayDouble on a shown panel: focus when unfocused, nothing when focused",
       kShownUnfocused,
       {{event::TrayDouble{}, 2000, kFocus}, {event::Focus{true}, 2010, kNone}, {event::TrayDouble{}, 2020, kNone}}},
      {"toggle while hidden shows, while focused hides",
       kHidden,
       {{event::Toggle{PanelOpenReason::cli}, 10, shows(1, PanelOpenReason::cli)},
        {event::Focus{true}, 20, kNone},
        {event::Toggle{PanelOpenReason::cli}, 30, hides(1, PanelHideReason::toggle)}}},
      {"toggle 299 ms after the focus loss hides",
       kShownBlurred,
       {{event::Toggle{PanelOpenReason::hotkey}, 2299, hides(1, PanelHideReason::toggle)}}},
      {"toggle 300 ms after the focus loss only focuses",
       kShownBlurred,
       {{event::Toggle{PanelOpenReason::hotkey}, 2300, kFocus}}},
      {"toggle on a shown panel that never had the focus focuses it",
       kShownUnfocused,
       {{event::Toggle{PanelOpenReason::menu}, 5000, kFocus}}},
      {"ensure: shows when hidden, focuses when unfocused, nothing when focused",
       kHidden,
       {{event::Ensure{PanelOpenReason::nudge}, 10, shows(1, PanelOpenReason::nudge)},
        {event::Ensure{PanelOpenReason::deep_link}, 20, kFocus},
        {event::Focus{true}, 30, kNone},
        {event::Ensure{PanelOpenReason::notification}, 40, kNone}}},
      {"hides on a hidden panel give nothing",
       kHidden,
       {{event::Esc{}, 10, kNone},
        {event::TimerStarted{}, 20, kNone},
        {event::Hide{PanelHideReason::quit}, 30, kNone},
        {event::BlurCheck{0, false}, 40, kNone}}},
      {"each hide reason reaches the Hide effect",
       kShownFocused,
       {{event::TimerStarted{}, 3000, hides(1, PanelHideReason::timer_started)},
        {event::Ensure{PanelOpenReason::onboarding}, 3100, shows(2, PanelOpenReason::onboarding)},
        {event::Hide{PanelHideReason::open_settings}, 3200, hides(2, PanelHideReason::open_settings)},
        {event::Ensure{PanelOpenReason::relaunch}, 3300, shows(3, PanelOpenReason::relaunch)},
        {event::Hide{PanelHideReason::tray_menu}, 3400, hides(3, PanelHideReason::tray_menu)},
        {event::Ensure{PanelOpenReason::menu}, 3500, shows(4, PanelOpenReason::menu)},
        {event::Esc{}, 3600, hides(4, PanelHideReason::esc)},
        {event::Esc{}, 3700, kNone}}},
      {"focus loss before the panel ever had the focus schedules nothing",
       kShownUnfocused,
       {{event::Focus{false}, 2000, kNone}, {event::Toggle{PanelOpenReason::hotkey}, 2010, kFocus}}},
      {"a blur check after the focus came back is stale",
       kShownBlurred,
       {{event::Focus{true}, 2050, kNone}, {event::BlurCheck{1, false}, 2100, kNone}}},
      {"an outdated generation changes nothing; the current one hides",
       kShownBlurred,
       {{event::Focus{true}, 2050, kNone},
        {event::Focus{false}, 2060, {effect::ScheduleBlurCheck{2}}},
        {event::BlurCheck{1, false}, 2150, kNone},
        {event::BlurCheck{2, false}, 2160, hides(1, PanelHideReason::blur)}}},
      {"own window focused: no hide, and the check is used up",
       kShownBlurred,
       {{event::BlurCheck{1, true}, 2100, kNone}, {event::BlurCheck{1, false}, 2110, kNone}}},
      {"a modal dialog opened after the focus loss keeps the panel; the check is used up",
       kShownBlurred,
       {{event::Modal{1}, 2050, kNone},
        {event::BlurCheck{1, false}, 2100, kNone},
        {event::Modal{-1}, 2200, kNone},
        {event::BlurCheck{1, false}, 2210, kNone}}},
      {"focus loss under a modal schedules nothing, nor does the modal's close",
       kShownFocused,
       {{event::Modal{1}, 2000, kNone},
        {event::Focus{false}, 2010, kNone},
        {event::Modal{-1}, 2500, kNone},
        {event::Focus{true}, 2600, kNone},
        {event::Focus{false}, 2700, {effect::ScheduleBlurCheck{1}}}}},
      {"focus loss during an input-method hold schedules nothing; after the release it does",
       kShownFocused,
       {{event::Hold{ipc::PanelHoldReason::ime, true}, 2000, kNone},
        {event::Focus{false}, 2010, kNone},
        {event::Hold{ipc::PanelHoldReason::ime, false}, 2020, kNone},
        {event::Focus{true}, 2030, kNone},
        {event::Focus{false}, 2040, {effect::ScheduleBlurCheck{1}}},
        {event::BlurCheck{1, false}, 2140, hides(1, PanelHideReason::blur)}}},
      {"a drag starting while a check is pending uses it up",
       kShownBlurred,
       {{event::Hold{ipc::PanelHoldReason::drag, true}, 2050, kNone}, {event::BlurCheck{1, false}, 2100, kNone}}},
      {"window mode: focus loss schedules nothing and a pending check is dropped",
       kShownBlurred,
       {{event::SetPolicy{ipc::PanelMode::window}, 2050, kNone},
        {event::BlurCheck{1, false}, 2100, kNone},
        {event::Focus{true}, 2200, kNone},
        {event::Focus{false}, 2300, kNone},
        {event::SetPolicy{ipc::PanelMode::popover}, 2400, kNone},
        {event::Focus{true}, 2500, kNone},
        {event::Focus{false}, 2600, {effect::ScheduleBlurCheck{2}}}}},
      {"a hide clears the holds, so the next opening is free",
       kShownFocused,
       {{event::Hold{ipc::PanelHoldReason::drag, true}, 2000, kNone},
        {event::Esc{}, 2010, hides(1, PanelHideReason::esc)},
        {event::Ensure{PanelOpenReason::tray}, 2020, shows(2, PanelOpenReason::tray)},
        {event::Focus{true}, 2030, kNone},
        {event::Focus{false}, 2040, {effect::ScheduleBlurCheck{1}}}}},
      {"a show while a check is pending: the old check is stale",
       kShownBlurred,
       {{event::Hide{PanelHideReason::other}, 2010, hides(1, PanelHideReason::other)},
        {event::Ensure{PanelOpenReason::cli}, 2020, shows(2, PanelOpenReason::cli)},
        {event::BlurCheck{1, false}, 2100, kNone}}},
      {"focus gained while hidden is ignored",
       kHidden,
       {{event::Focus{true}, 10, kNone}, {event::Focus{false}, 20, kNone}}},
      {"touch and the presses change nothing visible",
       kShownFocused,
       {{event::Touch{}, 3000, kNone}, {event::TrayDown{}, 3010, kNone}, {event::MiniDown{}, 3020, kNone}}},
  };
  for (const auto& c : cases) {
    PanelState state = c.start;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto& step = c.steps[i];
      const PanelEffects got = PanelState::apply(state, step.event, step.now);
      EXPECT_EQ(describe(got), describe(step.expected))
          << c.name << ", step " << i + 1 << " (" << diagnostic(step.event) << " at " << step.now << ")";
    }
  }
}

TEST(PanelStateMachine, ClockReadsOutOfOrderCountAsNoTime) {
  // A blur hide stamped after the release's time: the release is "0 ms" after it, so ignored.
  PanelState state = kBlurHidden;
  PanelState::apply(state, event::TrayDown{}, 50);
  EXPECT_TRUE(PanelState::apply(state, event::TrayUp{}, 60).empty());
  // A focus loss stamped after the toggle: the toggle counts as at once after it, so hides.
  state = kShownBlurred;
  EXPECT_EQ(describe(PanelState::apply(state, event::Toggle{PanelOpenReason::hotkey}, 1500)),
            describe(hides(1, PanelHideReason::toggle)));
}

TEST(PanelStateMachine, ModalDepthNeverGoesBelowZeroNorWraps) {
  struct DepthCase {
    std::int32_t start;
    std::int32_t delta;
    std::int32_t expected;
  };
  const DepthCase cases[] = {
      {1, -3, 0}, {0, -1, 0}, {0, 1, 1}, {2, -1, 1}, {5, 0, 5},
      {std::numeric_limits<std::int32_t>::max(), 1, std::numeric_limits<std::int32_t>::max()},
      {0, std::numeric_limits<std::int32_t>::min(), 0},
  };
  for (const auto& c : cases) {
    PanelState state = kHidden;
    state.modal_depth = c.start;
    EXPECT_TRUE(PanelState::apply(state, event::Modal{c.delta}, 10).empty());
    EXPECT_EQ(state.modal_depth, c.expected) << c.start << " + " << c.delta;
  }
}

TEST(PanelStateMachine, ShowAndHideKeepWhatTheyDoNotOwn) {
  PanelState state = kShownBlurred;
  state.modal_depth = 2;
  state.touched_at = 1500;
  state.visible_at_press = true;
  PanelState::apply(state, event::Hide{PanelHideReason::close}, 2050);
  EXPECT_FALSE(state.visible);
  EXPECT_FALSE(state.pending_blur_check);
  EXPECT_FALSE(state.focus_lost_at);
  EXPECT_EQ(state.modal_depth, 2);
  EXPECT_EQ(state.touched_at, 1500u);
  EXPECT_TRUE(state.visible_at_press);
  EXPECT_EQ(state.open_id, 1u) << "a hide keeps the id of the opening it ends";

  state.ime_hold = true;  // a hold set while hidden stays through the next show
  PanelState::apply(state, event::Ensure{PanelOpenReason::tray}, 2100);
  EXPECT_TRUE(state.visible);
  EXPECT_TRUE(state.ime_hold);
  EXPECT_EQ(state.modal_depth, 2);
  EXPECT_EQ(state.open_id, 2u);
}

TEST(PanelStateMachine, BlurHideRecordsItsTimeAndTouchItsOwn) {
  EXPECT_EQ(kBlurHidden.blur_hidden_at, 2100u);
  EXPECT_FALSE(kBlurHidden.visible);
  PanelState state = kShownFocused;
  PanelState::apply(state, event::Touch{}, 4321);
  EXPECT_EQ(state.touched_at, 4321u);
}

TEST(PanelStateMachine, InitialStateFollowsTheEffectiveMode) {
  struct ModeCase {
    settings::PanelModeSetting setting;
    bool has_tray;
    ipc::PanelMode expected;
  };
  const ModeCase cases[] = {
      {settings::PanelModeSetting::automatic, true, ipc::PanelMode::popover},
      {settings::PanelModeSetting::automatic, false, ipc::PanelMode::window},
      {settings::PanelModeSetting::popover, false, ipc::PanelMode::popover},
      {settings::PanelModeSetting::window, true, ipc::PanelMode::window},
  };
  for (const auto& c : cases) {
    const auto mode = effective_panel_mode(c.setting, c.has_tray);
    EXPECT_EQ(mode, c.expected) << static_cast<int>(c.setting) << " tray " << c.has_tray;
    const PanelState state = PanelState::initial(mode);
    EXPECT_EQ(state.window_mode, mode == ipc::PanelMode::window);
    EXPECT_FALSE(state.visible);
    EXPECT_EQ(state.open_id, 0u);
  }
}

TEST(PanelStateMachine, LogFormsNameVariantsAndFields) {
  EXPECT_EQ(diagnostic(PanelEvent{event::TrayDown{}}), "TrayDown");
  EXPECT_EQ(diagnostic(PanelEvent{event::Toggle{PanelOpenReason::mini_timer}}), "Toggle(MiniTimer)");
  EXPECT_EQ(diagnostic(PanelEvent{event::BlurCheck{2, false}}), "BlurCheck { generation: 2, own_window_focused: false }");
  EXPECT_EQ(diagnostic(PanelEvent{event::Hold{ipc::PanelHoldReason::drag, true}}), "Hold(Drag, true)");
  EXPECT_EQ(diagnostic(PanelEvent{event::Modal{-1}}), "Modal(-1)");
  EXPECT_EQ(diagnostic(PanelEvent{event::SetPolicy{ipc::PanelMode::window}}), "SetPolicy(Window)");
  EXPECT_EQ(diagnostic(PanelEvent{event::Hide{PanelHideReason::tray_menu}}), "Hide(TrayMenu)");
  EXPECT_EQ(diagnostic(shows(3, PanelOpenReason::deep_link)), "[Show { open_id: 3, reason: DeepLink }, SetViewVisible(true)]");
  EXPECT_EQ(diagnostic(PanelEffects{effect::Focus{}, effect::ScheduleBlurCheck{4}}), "[Focus, ScheduleBlurCheck { generation: 4 }]");
}

}  // namespace
}  // namespace tavo_app::surface::panel
