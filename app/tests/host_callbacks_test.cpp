// The application's callbacks for the window layer, over a real state.

#include "tavo_app/startup/host_callbacks.hpp"

#include <gtest/gtest.h>

#include "state_fixture.hpp"

namespace tavo_app::testing {
namespace {

class HostCallbacks : public StateFixture {
 protected:
  host::AppEventSink sink() {
    return host::AppEventSink(state, [this](const std::shared_ptr<state::AppState>&, const std::string& link) {
      links.push_back(link);
    });
  }
  std::vector<std::string> links;
};

TEST_F(HostCallbacks, HidingThePanelEndsTheOnboardingSetUpShowingItDoesNotStartIt) {
  state::AppState::start_publisher(state);
  state->lock_windows()->onboarding_setup_shown = true;
  sink().panel_visibility_changed(true);
  EXPECT_TRUE(state->lock_windows()->panel_visible);
  EXPECT_TRUE(state->lock_windows()->onboarding_setup_shown);
  sink().panel_visibility_changed(false);
  EXPECT_FALSE(state->lock_windows()->panel_visible);
  EXPECT_FALSE(state->lock_windows()->onboarding_setup_shown);
  sink().panel_visibility_changed(true);
  EXPECT_FALSE(state->lock_windows()->onboarding_setup_shown);
  // Each change asked for a snapshot; none of them moved the data revision.
  const auto emitted = app->wait_for(1);
  ASSERT_FALSE(emitted.empty());
  EXPECT_EQ(emitted.back().payload.at("dataRevision"), 0);
}

TEST_F(HostCallbacks, TheApplicationInFrontIsKeptOnlyWhileTheTrackerWatches) {
  foreground->current = services::ForegroundApp{"linux:code", std::nullopt, clock->utc_now(), "Code"};
  const auto seen = sink().current_foreground_app();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->platform_key, "linux:code");
  EXPECT_EQ(seen->display_name, "Code");
  ASSERT_TRUE(state->lock_windows()->foreground_app);
  EXPECT_EQ(state->lock_windows()->foreground_app->identifier, "linux:code");

  foreground->available = false;
  EXPECT_EQ(sink().current_foreground_app(), std::nullopt);
  EXPECT_FALSE(state->lock_windows()->foreground_app);
}

TEST_F(HostCallbacks, LinksReachTheHandlerWhileTheStateLives) {
  auto events = sink();
  events.open_link("tavo://timer/stop");
  EXPECT_EQ(links, std::vector<std::string>{"tavo://timer/stop"});
  state.reset();
  events.open_link("tavo://timer/start");
  events.panel_visibility_changed(true);
  events.request_snapshot();
  EXPECT_EQ(events.current_foreground_app(), std::nullopt);
  EXPECT_EQ(links.size(), 1u);
}

}  // namespace
}  // namespace tavo_app::testing
