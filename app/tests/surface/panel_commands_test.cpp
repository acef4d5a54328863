// The panel page's commands: what they send the panel's state machine.

#include <gtest/gtest.h>

#include <limits>

#include "tavo_app/commands/app.hpp"
#include "tavo_app/panel/state.hpp"

namespace tavo_app::commands::app {
namespace {

TEST(PanelSetModal, SendsTheSignOfItsDelta) {
  struct Case {
    std::int32_t delta;
    std::int32_t step;
  };
  const Case cases[] = {{5, 1}, {1, 1}, {0, 0}, {-1, -1}, {-5, -1},
                        {std::numeric_limits<std::int32_t>::max(), 1}, {std::numeric_limits<std::int32_t>::min(), -1}};
  for (const auto& c : cases) EXPECT_EQ(panel_modal_step(c.delta), c.step) << c.delta;
}

TEST(PanelSetModal, FiveThenMinusFiveOpensOneDialogAndClosesIt) {
  auto state = surface::panel::PanelState::initial(ipc::PanelMode::popover);
  surface::panel::PanelState::apply(state, surface::panel::event::Modal{panel_modal_step(5)}, 0);
  EXPECT_EQ(state.modal_depth, 1);
  surface::panel::PanelState::apply(state, surface::panel::event::Modal{panel_modal_step(-5)}, 0);
  EXPECT_EQ(state.modal_depth, 0);
  surface::panel::PanelState::apply(state, surface::panel::event::Modal{panel_modal_step(-1)}, 0);
  EXPECT_EQ(state.modal_depth, 0);
}

}  // namespace
}  // namespace tavo_app::commands::app
