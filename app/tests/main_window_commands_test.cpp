// The main window's, folder and outside-link commands through the dispatcher: the forms each
// accepts and refuses with their texts, the routes they ask for, the dirty flags, and the
// panel's commands through the surfaces' interface. The window work itself is the display and
// end-to-end tests' business: here the shell takes the work and drops it, so a call that got
// past its checks answers with the shell's refusal.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "command_dispatch_fixture.hpp"
#include "tavo_app/commands/app.hpp"
#include "tavo_app/commands/feedback.hpp"
#include "tavo_app/process/config.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/surface/dirty_flags.hpp"
#include "tavo_app/main/main.hpp"
#include "tavo_app/surface/outside_targets.hpp"

namespace tavo_app::testing {
namespace {

using nlohmann::json;

// Takes window work and drops it unrun, counting it: the loop of a shell that has just ended.
class DroppingShell final : public shell::ShellControl {
 public:
  std::shared_ptr<state::AppState> registered_state() const override { return state; }
  std::shared_ptr<surface::Surface> surface() const override { return panel; }
  void request_exit(int) override {}
  tavo_core::Result<void, std::string> post_to_main(std::function<void(tavo_shell::App&)>) override {
    ++posted;
    return {};
  }
  std::shared_ptr<state::AppState> state;
  std::shared_ptr<FakeSurface> panel;
  std::atomic<int> posted = 0;
};

constexpr const char* kDropped = "the shell has closed";

class MainWindowCommands : public CommandDispatchWith<json, DroppingShell> {
 protected:
  void SetUp() override {
    CommandDispatchWith::SetUp();
    shell->panel = app->surface_;
    surface::dirty_flags().main.exchange(false);
    surface::dirty_flags().panel.exchange(false);
  }
  // Nothing here publishes: the window commands answer without snapshots.
  void start_publisher() override {}
};

TEST_F(MainWindowCommands, OpenExternalOpensOnlyTheAllowListsForms) {
  struct Case {
    const char* target;
    const char* refused_scheme;  // null: accepted and handed to the opener
  };
  const Case cases[] = {
      {"https://example.com/a?b=c", nullptr},
      {"  HTTPS://Example.COM/Path  ", nullptr},
      {"http://", nullptr},
      {"mailto:", nullptr},
      {"mailto:hi@example.com", nullptr},
      {"pelu://meeting?id=7", nullptr},
      {"PELU://Meeting?id=7", nullptr},
      {"ranvo://open", nullptr},
      {"RANVO://OPEN", nullptr},
      {"ranvo://invoice?id=INV-2024_07", nullptr},
      {"ranvo://bill?org=acme-1", nullptr},
      {"ms-settings:taskbar", nullptr},
      {"MS-Settings:Taskbar", nullptr},
      {"ranvo://invoice?id=", "ranvo"},
      {"ranvo://invoice?id=a.b", "ranvo"},
      {"ranvo://invoice?id=a/b", "ranvo"},
      {"RANVO://invoice?id=A", "RANVO"},
      {"ranvo://bill?org=", "ranvo"},
      {"ranvo://openx", "ranvo"},
      {"ms-settings:display", "ms-settings"},
      {"file:///etc/passwd", "file"},
      {"javascript:alert(1)", "javascript"},
      {"pelu://other", "pelu"},
      {"http:/", "http"},
      {"example.com", "example.com"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const int before = shell->posted.load();
    auto [ok, value] = call("open_external", {{"target", c.target}});
    EXPECT_FALSE(ok) << c.target;
    if (c.refused_scheme) {
      EXPECT_EQ(value, std::string("refused to open ") + c.refused_scheme) << c.target;
      EXPECT_EQ(shell->posted.load(), before) << c.target << ": nothing reaches the opener";
    } else {
      EXPECT_EQ(value, kDropped) << c.target;
      EXPECT_EQ(shell->posted.load(), before + 1) << c.target;
    }
  }
  // An id of 64 characters is one, 65 are not.
  EXPECT_TRUE(surface::outside::checked_external_target("ranvo://invoice?id=" + std::string(64, 'a')));
  EXPECT_FALSE(surface::outside::checked_external_target("ranvo://invoice?id=" + std::string(65, 'a')));
  // The trimmed target goes on with its letter case.
  EXPECT_EQ(surface::outside::checked_external_target("  HTTPS://Example.COM/Path \n").value(), "HTTPS://Example.COM/Path");
}

TEST_F(MainWindowCommands, RevealPathShowsOnlyItemsInsideTheApplicationsFolders) {
  std::filesystem::create_directories(paths.logs_dir());
  std::ofstream(paths.log_file()) << "log";
  const auto outside = dir.path() / "elsewhere";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "x";
  std::filesystem::create_symlink(outside / "secret.txt", paths.data_dir / "link-out");

  const std::string inside = paths.log_file().string();
  EXPECT_EQ(refused("reveal_path", {{"path", inside}}), kDropped);
  const std::string rejected[] = {
      "logs/tavo.log",
      "logs\\tavo.log",
      "",
      (paths.data_dir / "logs" / ".." / "logs" / "tavo.log").string(),
      (paths.data_dir / "." / "logs").string(),
      (paths.data_dir / "missing.txt").string(),
      (outside / "secret.txt").string(),
      (paths.data_dir / "link-out").string(),
      "/etc/passwd",
  };
  const int before = shell->posted.load();
  for (const auto& path : rejected) {
    EXPECT_EQ(refused("reveal_path", {{"path", path}}), "not found: " + path) << path;
  }
  EXPECT_EQ(shell->posted.load(), before);
  // The configuration folder and the chosen backup folder are the application's too.
  std::filesystem::create_directories(paths.config_dir);
  std::ofstream(paths.settings_file()) << "{}";
  EXPECT_EQ(refused("reveal_path", {{"path", paths.settings_file().string()}}), kDropped);
  set_settings([&](settings::AppSettings& s) { s.backup.folder = outside.string(); });
  EXPECT_EQ(refused("reveal_path", {{"path", (outside / "secret.txt").string()}}), kDropped);
}

TEST_F(MainWindowCommands, TheFolderCommandsOpenTheFoldersTheEnvironmentNames) {
  ScopedEnv data("TAVO_DATA_DIR", (dir.path() / "fresh-data").string());
  ScopedEnv config("TAVO_CONFIG_DIR", (dir.path() / "fresh-config").string());
  // The data folder is not made: its absence is the file system's text.
  EXPECT_EQ(refused("open_data_folder", json::object()), std::error_code(ENOENT, std::generic_category()).message());
  // The logs folder is made when missing, then opened.
  EXPECT_EQ(refused("open_log_folder", json::object()), kDropped);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "fresh-data" / "logs"));
  EXPECT_EQ(refused("open_data_folder", json::object()), kDropped);
}

TEST_F(MainWindowCommands, RouteCommandsAskForTheirRoutesAndHideThePanelFirst) {
  using surface::main::MainRoute;
  using ipc::MainPage;
  using ipc::SettingsTab;
  const std::string long_id(65, 'c');
  struct Case {
    const char* command;
    json args;
    MainRoute route;
    ipc::PanelHideReason hidden_for;
  };
  const Case cases[] = {
      {"open_main_window", json::object(), {MainPage::heute, std::nullopt, std::nullopt}, ipc::PanelHideReason::open_main},
      {"open_main_window", {{"page", "heute"}, {"section", "review"}}, {MainPage::heute, std::nullopt, std::nullopt},
       ipc::PanelHideReason::open_main},
      {"open_main_window", {{"page", "kunden"}, {"section", "c-42_x"}}, {MainPage::kunden, std::nullopt, "c-42_x"},
       ipc::PanelHideReason::open_main},
      {"open_main_window", {{"page", "kunden"}, {"section", long_id}}, {MainPage::kunden, std::nullopt, std::nullopt},
       ipc::PanelHideReason::open_main},
      {"open_main_window", {{"page", "berichte"}, {"section", "palette"}}, {MainPage::berichte, std::nullopt, "palette"},
       ipc::PanelHideReason::open_reports},
      {"open_main_window", {{"page", "berichte"}, {"section", "abc"}}, {MainPage::berichte, std::nullopt, std::nullopt},
       ipc::PanelHideReason::open_reports},
      {"open_settings_window", {{"tab", "webhooks"}, {"section", "a b"}},
       {MainPage::einstellungen, SettingsTab::webhooks, std::nullopt}, ipc::PanelHideReason::open_settings},
      {"open_settings_window", {{"tab", "backup"}, {"section", "folder"}},
       {MainPage::einstellungen, SettingsTab::backup, "folder"}, ipc::PanelHideReason::open_settings},
      {"open_reports_window", json::object(), {MainPage::berichte, std::nullopt, std::nullopt},
       ipc::PanelHideReason::open_reports},
  };
  for (const auto& c : cases) {
    const auto events_before = app->surface_->events.size();
    EXPECT_EQ(refused(c.command, c.args), kDropped) << c.command << " " << c.args.dump();
    ASSERT_EQ(app->surface_->events.size(), events_before + 1) << c.args.dump();
    EXPECT_EQ(app->surface_->events.back().kind, surface::PanelEvent::Kind::Hide);
    EXPECT_EQ(app->surface_->events.back().hide_reason, c.hidden_for) << c.args.dump();
  }
  // The routes themselves, as the commands build them.
  for (const auto& c : cases) {
    MainRoute built;
    const auto text = [&](const char* key) -> std::optional<std::string> {
      if (!c.args.contains(key)) return std::nullopt;
      return c.args[key].get<std::string>();
    };
    if (std::string(c.command) == "open_main_window") {
      auto page = text("page") ? enum_from_text<MainPage>(*text("page")) : std::nullopt;
      built = surface::main::main_window_route(page, text("section"));
    } else if (std::string(c.command) == "open_settings_window") {
      built = surface::main::settings_window_route(enum_from_text<SettingsTab>(*text("tab")), text("section"));
    } else {
      built = surface::main::reports_route();
    }
    EXPECT_EQ(built, c.route) << c.command << " " << c.args.dump();
  }
  // An unknown page is the argument decoder's refusal; nothing is opened.
  EXPECT_TRUE(refused("open_main_window", {{"page", "start"}}).starts_with("invalid args `page` for command `open_main_window`"));
}

TEST_F(MainWindowCommands, BeforeTheStateIsRegisteredTheRouteCommandsSayTavoIsStarting) {
  shell->state = nullptr;
  EXPECT_EQ(refused("open_main_window", {{"page", "heute"}}), "Tavo is starting");
  EXPECT_EQ(refused("open_settings_window", {{"tab", "about"}}), "Tavo is starting");
  EXPECT_EQ(refused("open_reports_window", json::object()), "Tavo is starting");
  EXPECT_EQ(shell->posted.load(), 0);
}

TEST_F(MainWindowCommands, NormalizedRoutesAndTheirQueries) {
  using surface::main::MainRoute;
  using ipc::MainPage;
  using ipc::SettingsTab;
  struct Case {
    MainRoute route;
    const char* query;
    const char* payload;
  };
  const Case cases[] = {
      {{MainPage::heute, std::nullopt, "review"}, "page=heute&section=review",
       R"({"page":"heute","pane":null,"section":"review"})"},
      {{MainPage::eintraege, SettingsTab::backup, "review"}, "page=eintraege",
       R"({"page":"eintraege","pane":null,"section":null})"},
      {{MainPage::einstellungen, SettingsTab::backup, std::nullopt}, "page=einstellungen&pane=backup",
       R"({"page":"einstellungen","pane":"backup","section":null})"},
      {{MainPage::berichte, std::nullopt, "palette"}, "page=berichte&section=palette",
       R"({"page":"berichte","pane":null,"section":"palette"})"},
      {{MainPage::kunden, std::nullopt, "a b"}, "page=kunden", R"({"page":"kunden","pane":null,"section":null})"},
      {{MainPage::kunden, std::nullopt, std::string(64, 'k')}, nullptr, nullptr},
      {{MainPage::kunden, std::nullopt, std::string(65, 'k')}, "page=kunden", nullptr},
      {{MainPage::kunden, std::nullopt, ""}, "page=kunden", nullptr},
  };
  for (const auto& c : cases) {
    if (c.query) {
      EXPECT_EQ(surface::main::route_query(c.route), c.query);
    }
    if (c.payload) {
      EXPECT_EQ(ipc::result_text(surface::main::navigate_payload(c.route)), c.payload) << c.payload;
    }
  }
  EXPECT_EQ(surface::main::route_query(cases[5].route), "page=kunden&section=" + std::string(64, 'k'));
}

TEST_F(MainWindowCommands, MainSetDirtyStoresTheCallingWindowsFlagInTheDispatchersCall) {
  auto& flags = surface::dirty_flags();
  struct Step {
    const char* window;
    bool dirty;
    bool main_after;
    bool panel_after;
  };
  const Step steps[] = {
      {"main", true, true, false}, {"mini", false, true, false},  {"nudge", false, true, false},
      {"panel", true, true, true}, {"main", false, false, true}, {"panel", false, false, false},
  };
  for (const auto& s : steps) {
    auto reply = send("main_set_dirty", json{{"dirty", s.dirty}}.dump(), s.window);
    // Answered before the dispatcher returned: nothing queued can hold it up.
    EXPECT_TRUE(reply->answered()) << s.window;
    EXPECT_TRUE(reply->wait().first);
    EXPECT_EQ(flags.main.load(), s.main_after) << s.window;
    EXPECT_EQ(flags.panel.load(), s.panel_after) << s.window;
  }
  EXPECT_TRUE(refused("main_set_dirty", {{"dirty", "yes"}}).starts_with("invalid args `dirty`"));
}

TEST_F(MainWindowCommands, CloseMainWindowHandsTheCloseToTheMainThread) {
  auto [ok, value] = call("close_main_window", {{"force", false}});
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(shell->posted.load(), 1);
  EXPECT_TRUE(refused("close_main_window", json::object()).starts_with("invalid args `force`"));
}

TEST_F(MainWindowCommands, PanelHideAndPeriodGoThroughTheSurfaces) {
  EXPECT_TRUE(call("panel_hide", {{"reason", "esc"}}, "panel").first);
  EXPECT_TRUE(call("panel_hide", {{"reason", "close"}}, "panel").first);
  ASSERT_EQ(app->surface_->events.size(), 2u);
  EXPECT_EQ(app->surface_->events[0].kind, surface::PanelEvent::Kind::Hide);
  EXPECT_EQ(app->surface_->events[0].hide_reason, ipc::PanelHideReason::esc);
  EXPECT_EQ(app->surface_->events[1].kind, surface::PanelEvent::Kind::Close);

  using ipc::Period;
  const auto day = [](int y, unsigned m, unsigned d) { return *tavo_core::Date::from_ymd(y, m, d); };
  struct Case {
    json args;
    Period preset;
    std::optional<tavo_core::Date> start, end;
  };
  const Case cases[] = {
      {{{"period", "custom"}, {"customStart", "2024-03-10"}, {"customEnd", "2024-03-01"}}, Period::custom,
       day(2024, 3, 10), day(2024, 3, 10)},
      {{{"period", "custom"}, {"customStart", "2024-03-10"}, {"customEnd", "2024-03-12"}}, Period::custom,
       day(2024, 3, 10), day(2024, 3, 12)},
      {{{"period", "custom"}, {"customStart", "2024-03-10"}}, Period::custom, day(2024, 3, 10), day(2024, 3, 10)},
      {{{"period", "custom"}}, Period::this_month, std::nullopt, std::nullopt},
      {{{"period", "lastWeek"}, {"customStart", "2024-03-10"}}, Period::last_week, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(call("panel_set_period", c.args, "panel").first) << c.args.dump();
    const auto chosen = app->surface_->panel_period();
    EXPECT_EQ(chosen.preset, c.preset) << c.args.dump();
    EXPECT_EQ(chosen.custom_start, c.start) << c.args.dump();
    EXPECT_EQ(chosen.custom_end, c.end) << c.args.dump();
  }
  // Without the surfaces both answer and change nothing.
  shell->panel = nullptr;
  EXPECT_TRUE(call("panel_hide", {{"reason", "blur"}}, "panel").first);
  EXPECT_TRUE(call("panel_set_period", {{"period", "thisYear"}}, "panel").first);
  EXPECT_EQ(app->surface_->events.size(), 2u);
}

TEST_F(MainWindowCommands, BackupStatusTellsWhetherTheFolderTakesBackups) {
  auto status = [&] { return call("backup_status", json::object()).second; };
  EXPECT_EQ(status()["folderReachable"], false);
  EXPECT_EQ(status()["lastFailure"], nullptr);
  const auto folder = dir.path() / "backups-here";
  std::filesystem::create_directories(folder);
  set_settings([&](settings::AppSettings& s) { s.backup.folder = folder.string(); });
  EXPECT_EQ(status()["folderReachable"], true);
  state->lock_backups()->backup_failure = ipc::BackupFailure{utc(2025, 3, 7, 11, 0), "disk full"};
  EXPECT_EQ(status()["lastFailure"]["message"], "disk full");
  if (::geteuid() != 0) {
    ::chmod(folder.c_str(), 0500);
    EXPECT_EQ(status()["folderReachable"], false) << "a read-only folder";
    ::chmod(folder.c_str(), 0700);
  }
  std::filesystem::remove_all(folder);
  EXPECT_EQ(status()["folderReachable"], false) << "a deleted folder";
}

TEST(FeedbackCheck, KindsMessagesAndOptionalFields) {
  using commands::feedback::validate_feedback;
  EXPECT_EQ(validate_feedback("Bug", "x", std::nullopt, std::nullopt, std::nullopt).error(), "unknown feedback kind: Bug");
  EXPECT_EQ(validate_feedback("", "x", std::nullopt, std::nullopt, std::nullopt).error(), "unknown feedback kind: ");
  EXPECT_EQ(validate_feedback("idea", " \t\n ", std::nullopt, std::nullopt, std::nullopt).error(),
            "feedback message is empty");
  auto request = validate_feedback("other", "  it works  ", std::string("   "), std::string(" linux "), std::string(""));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->app, "tavo");
  EXPECT_EQ(request->app_version, context::kVersion);
  EXPECT_EQ(request->message, "it works");
  EXPECT_EQ(request->email, std::nullopt);
  EXPECT_EQ(request->system, "linux");
  EXPECT_EQ(request->logs, std::nullopt);
  EXPECT_EQ(validate_feedback("bug", "m", std::nullopt, std::nullopt, std::string("line"))->logs, "line");
}

}  // namespace
}  // namespace tavo_app::testing
