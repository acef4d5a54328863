#include "tavo_app/context/acl.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tavo_app/context/app_context.hpp"

namespace tavo_app::context::acl {
namespace {

class AccessTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = AccessTable::build();
    ASSERT_TRUE(built) << built.error();
    table_ = std::make_shared<const AccessTable>(std::move(built).value());
  }
  bool admitted(std::string_view key, std::string_view window, CallerOrigin origin = CallerOrigin::local) const {
    return table_->check(key, window, window, origin).has_value();
  }
  std::shared_ptr<const AccessTable> table_;
};

constexpr std::string_view kWindows[] = {"main", "panel", "mini", "nudge"};

TEST_F(AccessTableTest, WindowsGetTheirRowsOfCommands) {
  struct Case {
    std::string_view command;
    std::set<std::string_view> windows;
  };
  const Case cases[] = {
      {"update_entry", {"main", "panel"}},
      {"get_snapshot", {"main", "panel", "mini", "nudge"}},
      {"open_data_folder", {"main", "panel", "mini", "nudge"}},
      {"quit_app", {"main", "panel", "mini", "nudge"}},
      {"start_timer", {"main", "panel", "mini"}},
      {"stop_timer", {"main", "panel", "mini"}},
      {"nudge_act", {"nudge", "panel"}},
      // The panel's new-project form creates a client through its "Add client …" form.
      {"create_client", {"main", "panel"}},
      {"create_project", {"main", "panel"}},
      {"update_client", {"main"}},
      {"mini_timer_pointer", {"mini"}},
      {"panel_ready", {"panel"}},
      {"get_report", {"main"}},
      // Known to the dispatcher, granted to no window.
      {"search_entries", {}},
      {"export_csv", {}},
      {"backup_status", {}},
      {"uninstall_mcp", {}},
      {"permanently_delete_project", {}},
      {"open_reports_window", {}},
      // Shell operations go to all four alike.
      {"plugin:window|set_size", {"main", "panel", "mini", "nudge"}},
      {"plugin:window|start_dragging", {"main", "panel", "mini", "nudge"}},
      {"plugin:event|listen", {"main", "panel", "mini", "nudge"}},
      {"plugin:window|set_position", {}},
      {"plugin:window|set_always_on_top", {}},
      {"plugin:opener|open_path", {}},
      {"plugin:clipboard-manager|write_image", {}},
      {"plugin:deep-link|get_current", {}},
      {"plugin:updater|check", {}},
      {"plugin:global-shortcut|register", {}},
      {"no_such_command", {}},
  };
  for (const auto& c : cases) {
    for (auto window : kWindows) {
      EXPECT_EQ(admitted(c.command, window), c.windows.count(window) > 0) << c.command << " from " << window;
    }
  }
}

TEST_F(AccessTableTest, ARefusalNamesTheKeyAsSent) {
  auto refused = table_->check("update_entry", "mini", "mini", CallerOrigin::local);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Command update_entry not allowed by ACL");
  auto shell = table_->check("plugin:window|set_position", "main", "main", CallerOrigin::local);
  ASSERT_FALSE(shell);
  EXPECT_EQ(shell.error().text, "Command plugin:window|set_position not allowed by ACL");
  auto updater = table_->check("plugin:updater|check", "main", "main", CallerOrigin::local);
  ASSERT_FALSE(updater);
  EXPECT_EQ(updater.error().text, "Command plugin:updater|check not allowed by ACL");
}

TEST_F(AccessTableTest, ARemotePageCanCallNothing) {
  for (auto key : {"get_snapshot", "quit_app", "plugin:window|show"}) {
    EXPECT_FALSE(admitted(key, "main", CallerOrigin::remote)) << key;
  }
  // Through the shell's check: a page the main window navigated to another address.
  TableAccess access(table_);
  EXPECT_TRUE(access.admits("get_snapshot", tavo_shell::CallSource{"main", "main", "tavoapp://localhost/index.html", true}));
  EXPECT_FALSE(access.admits("get_snapshot", tavo_shell::CallSource{"main", "main", "https://example.org/", false}));
}

TEST_F(AccessTableTest, AnUnknownWindowLabelCanCallNothing) {
  for (const auto& [key, grants] : table_->allowed()) {
    EXPECT_FALSE(admitted(key, "settings")) << key;
    EXPECT_FALSE(admitted(key, "mainx")) << key;  // labels match whole
  }
}

TEST_F(AccessTableTest, TheTableHasItsKeysAndCounts) {
  std::size_t app_keys = 0;
  std::size_t shell_keys = 0;
  for (const auto& [key, grants] : table_->allowed()) (key.rfind("plugin:", 0) == 0 ? shell_keys : app_keys)++;
  EXPECT_EQ(app_keys, 109u);
  EXPECT_EQ(shell_keys, 127u);
  EXPECT_TRUE(table_->denied().empty());
  EXPECT_TRUE(table_->app_commands_checked());
  EXPECT_EQ(table_->opener_url_patterns(), (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));

  std::map<std::string_view, int> per_window;
  for (auto command : app_commands())
    for (auto window : windows_for(command)) per_window[window]++;
  EXPECT_EQ(per_window["main"], 88);
  EXPECT_EQ(per_window["panel"], 42);
  EXPECT_EQ(per_window["mini"], 9);
  EXPECT_EQ(per_window["nudge"], 6);
}

TEST(AppManifest, EveryCommandHasAnAllowAndADenyPermission) {
  const auto& commands = app_commands();
  EXPECT_EQ(commands.size(), 115u);
  EXPECT_TRUE(std::is_sorted(commands.begin(), commands.end()));
  EXPECT_EQ(std::set<std::string_view>(commands.begin(), commands.end()).size(), commands.size());

  const PermissionManifest manifest = app_manifest();
  EXPECT_EQ(manifest.name, "__app-acl__");
  EXPECT_TRUE(manifest.default_permissions.empty());
  ASSERT_EQ(manifest.permissions.size(), 230u);
  std::map<std::string, const Permission*> by_id;
  for (const auto& p : manifest.permissions) by_id[p.identifier] = &p;
  const Permission* allow = by_id["allow-add-manual-entry"];
  const Permission* deny = by_id["deny-add-manual-entry"];
  ASSERT_TRUE(allow && deny);
  EXPECT_EQ(allow->allow, std::vector<std::string>{"add_manual_entry"});
  EXPECT_TRUE(allow->deny.empty());
  EXPECT_EQ(deny->deny, std::vector<std::string>{"add_manual_entry"});
  EXPECT_TRUE(deny->allow.empty());
  EXPECT_TRUE(by_id.count("allow-delete-project-and-entries"));
}

}  // namespace
}  // namespace tavo_app::context::acl
