// The events of the application's own surfaces come only from native code: a page that
// emitted them would feed every window, and the native surfaces, a forged state.

#include <gtest/gtest.h>

#include "tavo_app/context/app_context.hpp"

namespace tavo_app::context {
namespace {

TEST(PageEvents, TheSurfacesEventsAreRefusedToPagesAndOthersPass) {
  auto table = acl::AccessTable::build();
  ASSERT_TRUE(table);
  TableAccess access(std::make_shared<const acl::AccessTable>(std::move(table).value()));
  const tavo_shell::CallSource page{"main", "main", "tavoapp://localhost/index.html", true};
  struct Case {
    const char* event;
    bool admitted;
  };
  const Case cases[] = {
      {"tavo://snapshot", false},     {"tavo://alert", false},       {"tavo://toast", false},
      {"panel://shown", false},       {"panel://open-overlay", false}, {"mini://state", false},
      {"nudge://show", false},        {"main://navigate", false},    {"main://close-requested", false},
      {"tavo://", false},             {"page://custom", true},       {"tavo:/snapshot", true},
      {"xtavo://snapshot", true},     {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(access.admits_page_event(c.event, page), c.admitted) << c.event;
}

}  // namespace
}  // namespace tavo_app::context
