// The panel as the orchestration reaches it through the application handle: nothing before
// the surfaces are registered, the surfaces' own answer afterwards.

#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tavo_app/panel/panel.hpp"

namespace tavo_app::surface::panel {
namespace {

TEST(PanelHandle, NothingIsInUseBeforeTheSurfacesAreRegisteredThenThePanelAnswers) {
  testing::FakeApp app;
  app.surface_->visible = true;
  app.surface_registered = false;
  EXPECT_EQ(Surface::from_app(app), nullptr);
  EXPECT_FALSE(is_in_use(app));

  app.surface_registered = true;
  EXPECT_EQ(Surface::from_app(app), app.surface_);
  EXPECT_TRUE(is_in_use(app));
  app.surface_->visible = false;
  EXPECT_FALSE(is_in_use(app));
}

}  // namespace
}  // namespace tavo_app::surface::panel
