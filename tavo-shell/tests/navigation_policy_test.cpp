// Which addresses load in a window: the asset origin and the empty page, nothing else.

#include "navigation_policy.hpp"

#include <gtest/gtest.h>

namespace tavo_shell {
namespace {

TEST(NavigationPolicy, OnlyTheAssetOriginAndTheEmptyPageLoadInAWindow) {
  struct Case {
    const char* uri;
    bool loads;
  };
  const Case cases[] = {
      {"tavoapp://localhost/index.html", true},
      {"tavoapp://localhost/", true},
      {"tavoapp://localhost/index.html?window=main#x", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"tavoapp://localhost", false},  // no path: not the origin followed by its slash
      {"tavoapp://localhost.evil/", false},
      {"tavoapp://localhost@evil/", false},
      {"https://example.org/", false},
      {"http://127.0.0.1:1420/", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<p>x</p>", false},
      {"javascript:alert(1)", false},
      {"about:blankx", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(loads_in_window(c.uri), c.loads) << c.uri;
}

}  // namespace
}  // namespace tavo_shell
