#include "tavo_app/settings/app_settings.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "tavo_core/lenient.hpp"
#include "test_support.hpp"

using namespace tavo_app::settings;
using tavo_app::testing::read_file;
using tavo_app::testing::rejected;
using tavo_app::testing::TempDir;
using tavo_app::testing::warnings;
using tavo_app::testing::write_file;
namespace fs = std::filesystem;
namespace tlog = tavo_core::log;

namespace {

const std::string kDefaultsText = R"({
  "language": null,
  "appearance": "system",
  "panelMode": "auto",
  "trayLabel": "taskAndTime",
  "toggleShortcut": "Ctrl+Alt+T",
  "launchAtLogin": false,
  "reminder": {
    "enabled": false,
    "afterHours": 4.0
  },
  "idle": {
    "detectionEnabled": false,
    "timeoutMinutes": 15
  },
  "activityCaptureEnabled": false,
  "activityCaptureTitles": false,
  "nudge": {
    "enabled": false,
    "thresholdMinutes": 10,
    "workHoursEnabled": true,
    "workStartHour": 8,
    "workEndHour": 19,
    "workdays": [
      2,
      3,
      4,
      5,
      6
    ],
    "snoozeMinutes": 90,
    "endOfDayEnabled": true,
    "endOfDayHour": 17,
    "endOfDayMinUntracked": 30,
    "learnAppProjects": true
  },
  "billing": {
    "defaultCurrencyCode": null,
    "defaultRoundingIncrementMinutes": 1,
    "defaultRoundingMode": "nearest"
  },
  "backup": {
    "autoEnabled": false,
    "intervalDays": 7,
    "rotationCount": 5,
    "folder": null
  },
  "agents": {
    "idleMinutes": {
      "claude": 15,
      "codex": 15,
      "antigravity": 15
    },
    "statuslineEnabled": true,
    "projectMapping": {}
  },
  "miniTimer": {
    "enabled": false,
    "hideWhenIdle": false,
    "hideFromCapture": true
  },
  "updates": {
    "automaticCheck": true
  }
})";

// Every value away from its default, in the written layout.
const std::string kChangedText = R"({
  "language": "de",
  "appearance": "dark",
  "panelMode": "window",
  "trayLabel": "off",
  "toggleShortcut": "Ctrl+Shift+\"Ä\"\\\t",
  "launchAtLogin": true,
  "reminder": {
    "enabled": true,
    "afterHours": 2.5
  },
  "idle": {
    "detectionEnabled": true,
    "timeoutMinutes": -5
  },
  "activityCaptureEnabled": true,
  "activityCaptureTitles": true,
  "nudge": {
    "enabled": true,
    "thresholdMinutes": 0,
    "workHoursEnabled": false,
    "workStartHour": 25,
    "workEndHour": -1,
    "workdays": [
      6,
      2,
      2
    ],
    "snoozeMinutes": 2147483647,
    "endOfDayEnabled": false,
    "endOfDayHour": 0,
    "endOfDayMinUntracked": -2147483648,
    "learnAppProjects": false
  },
  "billing": {
    "defaultCurrencyCode": "   ",
    "defaultRoundingIncrementMinutes": -15,
    "defaultRoundingMode": "up"
  },
  "backup": {
    "autoEnabled": true,
    "intervalDays": 0,
    "rotationCount": 12,
    "folder": ""
  },
  "agents": {
    "idleMinutes": {
      "claude": 30,
      "codex": 1,
      "antigravity": 0
    },
    "statuslineEnabled": false,
    "projectMapping": {
      "Zeta": "p1",
      "alpha": "p2",
      "ä": "p3"
    }
  },
  "miniTimer": {
    "enabled": true,
    "hideWhenIdle": true,
    "hideFromCapture": false
  },
  "updates": {
    "automaticCheck": false
  }
})";

AppSettings decode(const std::string& text) { return tavo_core::lenient::decode<AppSettings>(text); }

std::string text_of(const AppSettings& settings) {
  TempDir tmp;
  auto path = tmp.path() / "settings.json";
  EXPECT_TRUE(save_settings(settings, path).has_value());
  return read_file(path).value_or("");
}

}  // namespace

TEST(SettingsFile, DefaultsAreWrittenInFull) { EXPECT_EQ(text_of(AppSettings{}), kDefaultsText); }

TEST(SettingsFile, RoundTripIsByteExact) {
  for (const auto* text : {&kDefaultsText, &kChangedText}) {
    TempDir tmp;
    auto path = tmp.path() / "settings.json";
    write_file(path, *text);
    tlog::Capture capture;
    AppSettings settings = AppSettings::read(path);
    EXPECT_TRUE(capture.records().empty());
    ASSERT_TRUE(save_settings(settings, path).has_value());
    EXPECT_EQ(read_file(path), *text);
  }
  AppSettings changed = decode(kChangedText);
  EXPECT_EQ(changed.nudge.workdays, (std::vector<std::int32_t>{6, 2, 2}));
  EXPECT_EQ(changed.backup.folder, "");
  EXPECT_EQ(changed.toggle_shortcut, "Ctrl+Shift+\"Ä\"\\\t");
}

TEST(SettingsFile, WrittenKeysFollowTheTableWhateverTheFileOrder) {
  AppSettings settings = decode(R"({"updates": {"automaticCheck": false}, "reminder": {"afterHours": 2, "x": 1},
    "agents": {"projectMapping": {"b": "1", "B": "2", "a": "3"}, "idleMinutes": {"gemini": 3, "claude": 30}},
    "miniTimer": [true], "idle": {}, "language": "en"})");
  AppSettings expected;
  expected.updates.automatic_check = false;
  expected.reminder.after_hours = 2.0;
  expected.agents.project_mapping = {{"B", "2"}, {"a", "3"}, {"b", "1"}};
  expected.agents.idle_minutes.claude = 30;
  expected.mini_timer.enabled = true;
  expected.language = "en";
  EXPECT_EQ(settings, expected);
  std::string text = text_of(settings);
  EXPECT_NE(text.find("\"afterHours\": 2.0"), std::string::npos);
  EXPECT_NE(text.find("\"projectMapping\": {\n      \"B\": \"2\",\n      \"a\": \"3\",\n      \"b\": \"1\"\n    }"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("gemini"), std::string::npos);
}

TEST(SettingsFile, BadValueFallsBackPerFieldWithItsWarning) {
  struct Case {
    const char* text;
    std::function<void(AppSettings&)> expect;  // changes from the defaults
    std::vector<std::string> warned;
  };
  auto nothing = [](AppSettings&) {};
  const std::vector<Case> cases = {
      {R"({"launchAtLogin": null})", nothing, {rejected("launchAtLogin")}},
      {R"({"trayLabel": "icon", "appearance": "dark"})", [](AppSettings& s) { s.appearance = Appearance::dark; },
       {rejected("trayLabel")}},
      {R"({"appearance": "Dark"})", nothing, {rejected("appearance")}},
      {R"({"appearance": " dark"})", nothing, {rejected("appearance")}},
      {R"({"appearance": {"dark": null}})", [](AppSettings& s) { s.appearance = Appearance::dark; }, {}},
      {R"({"appearance": {"dark": 1}})", nothing, {rejected("appearance")}},
      {R"({"appearance": {"dark": null, "light": null}})", nothing, {rejected("appearance")}},
      {R"({"trayLabel": "time-only", "panelMode": 2})", nothing, {rejected("panelMode"), rejected("trayLabel")}},
      {R"({"trayLabel": "TimeOnly"})", nothing, {rejected("trayLabel")}},
      {R"({"language": 5, "toggleShortcut": null})", nothing, {rejected("language"), rejected("toggleShortcut")}},
      {R"({"idle": {"timeoutMinutes": "ten", "detectionEnabled": true}})",
       [](AppSettings& s) { s.idle.detection_enabled = true; }, {rejected("idle.timeoutMinutes")}},
      {R"({"idle": {"timeoutMinutes": 15.0}})", nothing, {rejected("idle.timeoutMinutes")}},
      {R"({"idle": {"timeoutMinutes": 2147483648}})", nothing, {rejected("idle.timeoutMinutes")}},
      {R"({"idle": {"timeoutMinutes": 1e1}})", nothing, {rejected("idle.timeoutMinutes")}},
      {R"({"nudge": 5})", nothing, {rejected("nudge")}},
      {R"({"nudge": {"workdays": [2, "3"], "enabled": true}})", [](AppSettings& s) { s.nudge.enabled = true; },
       {rejected("nudge.workdays")}},
      {R"({"nudge": {"workdays": [2, 3.0]}})", nothing, {rejected("nudge.workdays")}},
      {R"({"nudge": {"workdays": []}, "x": 1})", [](AppSettings& s) { s.nudge.workdays.clear(); }, {}},
      {R"({"miniTimer": {"enabled": 1, "hideWhenIdle": true}})", [](AppSettings& s) { s.mini_timer.hide_when_idle = true; },
       {rejected("miniTimer.enabled")}},
      {R"({"miniTimer": [true, false, true, false]})", nothing, {rejected("miniTimer")}},
      {R"({"billing": {"defaultRoundingMode": "Up", "defaultCurrencyCode": "CHF"}})",
       [](AppSettings& s) { s.billing.default_currency_code = "CHF"; }, {rejected("billing.defaultRoundingMode")}},
      {R"({"backup": {"folder": 3, "autoEnabled": true, "intervalDays": 2, "rotationCount": 9}})",
       [](AppSettings& s) {
         s.backup.auto_enabled = true;
         s.backup.interval_days = 2;
         s.backup.rotation_count = 9;
       },
       {rejected("backup.folder")}},
      {R"({"agents": {"idleMinutes": {"codex": "x", "claude": 30}, "projectMapping": {"a": "p", "b": 2}}})",
       [](AppSettings& s) {
         s.agents.idle_minutes.claude = 30;
         s.agents.project_mapping = {{"a", "p"}};
       },
       {rejected("agents.idleMinutes.codex"), rejected("agents.projectMapping.b")}},
      {R"({"updates": {"automaticCheck": 0}})", nothing, {rejected("updates.automaticCheck")}},
      // Positional forms.
      {R"(["de", "light"])",
       [](AppSettings& s) {
         s.language = "de";
         s.appearance = Appearance::light;
       },
       {}},
      {R"([null, null])", nothing, {}},
      {R"([null, "system", "auto", "taskAndTime", "Ctrl+Alt+T", false, {}, {}, false, false, {}, {}, {}, {}, {}, {}, 1])",
       nothing, {}},
  };
  for (const auto& c : cases) {
    tlog::Capture capture;
    AppSettings expected;
    c.expect(expected);
    EXPECT_EQ(decode(c.text), expected) << c.text;
    EXPECT_EQ(warnings(capture, "tavo_core::lenient"), c.warned) << c.text;
  }
}

TEST(SettingsFile, LoadWritesDefaultsOnlyWhenAskedAndMissing) {
  TempDir tmp;
  auto path = tmp.path() / "config" / "settings.json";
  EXPECT_EQ(AppSettings::load(path, false), AppSettings{});
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path.parent_path()));

  EXPECT_EQ(AppSettings::load(path, true), AppSettings{});
  EXPECT_EQ(read_file(path), kDefaultsText);

  write_file(path, kChangedText);
  EXPECT_EQ(AppSettings::load(path, true), decode(kChangedText)) << "an existing file is read, not replaced";
  EXPECT_EQ(read_file(path), kChangedText);
}

TEST(SettingsFile, UnreadableFilesGiveDefaults) {
  TempDir tmp;
  fs::create_directory(tmp.path() / "folder.json");
  tlog::Capture capture;
  EXPECT_EQ(AppSettings::read(tmp.path() / "missing.json"), AppSettings{});
  EXPECT_EQ(AppSettings::read(tmp.path() / "folder.json"), AppSettings{});
  EXPECT_TRUE(capture.records().empty());

  // A text that is no JSON document gives the defaults, and the user's bytes stay beside it.
  // A NUL byte anywhere makes the text unreadable, also after a complete document.
  const std::string after_nul = std::string("{\"appearance\": \"dark\"}") + '\0' + "{\"launchAtLogin\": true}";
  const std::string trailing_nul = std::string(kChangedText) + '\0';
  for (std::string text : {std::string(""), std::string("\xEF\xBB\xBF") + kChangedText, std::string("{\"a\": 1,}"),
                           after_nul, trailing_nul}) {
    TempDir one_dir;
    const auto path = one_dir.path() / "settings.json";
    write_file(path, text);
    tlog::Capture one;
    EXPECT_EQ(AppSettings::read(path), AppSettings{});
    auto w = warnings(one, "tavo_core::lenient");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(w[0].starts_with("lenient decode: unreadable JSON (")) << w[0];
    auto names = tavo_app::testing::names_in(one_dir.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("settings.json.unreadable-")) << names[0];
    EXPECT_EQ(read_file(one_dir.path() / names[0]), text);
  }
}

TEST(SettingsFile, NotUtf8FileIsMovedAsideBeforeAnySave) {
  TempDir tmp;
  auto path = tmp.path() / "settings.json";
  const std::string latin1 = "{\"language\": \"fran\xe7" "ais\"}";
  write_file(path, latin1);
  tlog::Capture capture;
  AppSettings settings = AppSettings::read(path);
  EXPECT_EQ(settings, AppSettings{});

  auto names = tavo_app::testing::names_in(tmp.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("settings.json.unreadable-")) << names[0];
  EXPECT_EQ(read_file(tmp.path() / names[0]), latin1);
  auto w = warnings(capture, "tavo_app::settings");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find("is not UTF-8 text; moved it to"), std::string::npos) << w[0];

  ASSERT_TRUE(save_settings(settings, path).has_value());
  EXPECT_EQ(read_file(path), kDefaultsText);
  EXPECT_EQ(read_file(tmp.path() / names[0]), latin1) << "the user's bytes survive the save";
}

TEST(SettingsFile, FileThatCannotBeOpenedIsMovedAside) {
  TempDir tmp;
  auto path = tmp.path() / "settings.json";
  tavo_app::testing::bind_socket(path);
  tlog::Capture capture;
  EXPECT_EQ(AppSettings::read(path), AppSettings{});
  auto names = tavo_app::testing::names_in(tmp.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("settings.json.unreadable-")) << names[0];
  auto w = warnings(capture, "tavo_app::settings");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find("cannot be read ("), std::string::npos) << w[0];
}

TEST(SettingsFile, SaveCreatesTheFolderAndReportsFailures) {
  TempDir tmp;
  auto path = tmp.path() / "a" / "b" / "settings.json";
  ASSERT_TRUE(save_settings(AppSettings{}, path).has_value());
  EXPECT_EQ(read_file(path), kDefaultsText);
  EXPECT_EQ(tavo_app::testing::names_in(path.parent_path()), std::vector<std::string>{"settings.json"});

  // A parent that is a file: nothing written, the I/O variant.
  write_file(tmp.path() / "blocker", "x");
  auto blocked = save_settings(AppSettings{}, tmp.path() / "blocker" / "settings.json");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().kind(), tavo_core::SettingsFileError::Kind::Io);
  EXPECT_TRUE(blocked.error().fmt().starts_with("I/O error: ")) << blocked.error().fmt();

  // A string that is not UTF-8: the JSON variant, the target unchanged.
  AppSettings bad;
  bad.backup.folder = std::string("/media/\xff");
  auto json = save_settings(bad, path);
  ASSERT_FALSE(json.has_value());
  EXPECT_EQ(json.error().kind(), tavo_core::SettingsFileError::Kind::Json);
  EXPECT_TRUE(json.error().fmt().starts_with("JSON error: ")) << json.error().fmt();
  EXPECT_EQ(read_file(path), kDefaultsText);
}

TEST(SettingsFile, AFailedSaveKeepsTheTargetAndLeavesNoTemporaryFile) {
  TempDir tmp;
  auto dir = tmp.path() / "config";
  auto path = dir / "settings.json";
  ASSERT_TRUE(save_settings(AppSettings{}, path).has_value());
  AppSettings changed = decode(kChangedText);
  {
    tavo_app::testing::FileSizeLimit limit(16);  // the new text cannot be written whole
    auto failed = save_settings(changed, path);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind(), tavo_core::SettingsFileError::Kind::Io);
  }
  EXPECT_EQ(read_file(path), kDefaultsText);
  EXPECT_EQ(tavo_app::testing::names_in(dir), std::vector<std::string>{"settings.json"});
  ASSERT_TRUE(save_settings(changed, path).has_value());
  EXPECT_EQ(read_file(path), kChangedText);
}

// A settings file kept private stays private, and one that is a link to a file elsewhere (a
// dotfiles folder) is saved into that file, the link staying.
TEST(SettingsFile, ASaveKeepsThePermissionBitsAndFollowsALink) {
  TempDir tmp;
  const auto path = tmp.path() / "settings.json";
  ASSERT_TRUE(save_settings(AppSettings{}, path).has_value());
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(save_settings(decode(kChangedText), path).has_value());
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  fs::create_directory(tmp.path() / "dotfiles");
  const auto real = tmp.path() / "dotfiles" / "settings.json";
  write_file(real, kDefaultsText);
  const auto link = tmp.path() / "linked.json";
  fs::create_symlink(real, link);
  ASSERT_TRUE(save_settings(decode(kChangedText), link).has_value());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(read_file(real), kChangedText);
}

TEST(SettingsPatch, AppliesGivenKeysAndReportsChange) {
  const AppSettings base = decode(kChangedText);
  struct Case {
    const char* name;
    std::function<void(SettingsPatch&)> patch;
    std::function<void(AppSettings&)> expect;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"empty patch", [](SettingsPatch&) {}, [](AppSettings&) {}, false},
      {"language trimmed", [](SettingsPatch& p) { p.language = " \t\u00a0en\u3000\n"; },
       [](AppSettings& s) { s.language = "en"; }, true},
      {"blank language clears", [](SettingsPatch& p) { p.language = " \u2003 "; },
       [](AppSettings& s) { s.language = std::nullopt; }, true},
      {"empty language clears", [](SettingsPatch& p) { p.language = ""; },
       [](AppSettings& s) { s.language = std::nullopt; }, true},
      {"same values", [](SettingsPatch& p) {
         p.language = " de ";
         p.appearance = Appearance::dark;
         p.nudge = decode(kChangedText).nudge;
       },
       [](AppSettings&) {}, false},
      {"enums and flags", [](SettingsPatch& p) {
         p.appearance = Appearance::light;
         p.panel_mode = PanelModeSetting::popover;
         p.tray_label = TrayLabelMode::time_only;
         p.launch_at_login = false;
         p.activity_capture_enabled = false;
         p.activity_capture_titles = false;
       },
       [](AppSettings& s) {
         s.appearance = Appearance::light;
         s.panel_mode = PanelModeSetting::popover;
         s.tray_label = TrayLabelMode::time_only;
         s.launch_at_login = false;
         s.activity_capture_enabled = false;
         s.activity_capture_titles = false;
       },
       true},
      {"sections replaced whole", [](SettingsPatch& p) {
         p.reminder = ReminderSettings{};
         p.idle = IdleSettings{};
         p.nudge = NudgeSettings{};
         p.billing = BillingSettings{};
         p.agents = AgentSettings{};
         p.mini_timer = MiniTimerSettings{};
         p.updates = UpdateSettings{};
       },
       [](AppSettings& s) {
         s.reminder = {};
         s.idle = {};
         s.nudge = {};
         s.billing = {};
         s.agents = {};
         s.mini_timer = {};
         s.updates = {};
       },
       true},
      {"backup schedule keeps the folder", [](SettingsPatch& p) { p.backup_schedule = BackupSchedule{false, 3, 4}; },
       [](AppSettings& s) {
         s.backup.auto_enabled = false;
         s.backup.interval_days = 3;
         s.backup.rotation_count = 4;
       },
       true},
  };
  for (const auto& c : cases) {
    AppSettings settings = base;
    SettingsPatch patch;
    c.patch(patch);
    AppSettings expected = base;
    c.expect(expected);
    EXPECT_EQ(settings.apply_patch(patch), c.changed) << c.name;
    EXPECT_EQ(settings, expected) << c.name;
    EXPECT_EQ(settings.toggle_shortcut, base.toggle_shortcut) << c.name;
    EXPECT_EQ(settings.backup.folder, base.backup.folder) << c.name;
  }
}

TEST(SettingsEnums, TextsRoundTrip) {
  auto check = [](auto value) {
    using E = decltype(value);
    auto read = decode_enum<E>(tavo_core::lenient::Tree(std::string(enum_text(value))));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, value);
    nlohmann::ordered_json written;
    tavo_app::settings::to_json(written, value);
    EXPECT_EQ(written, enum_text(value));
  };
  for (auto v : {Appearance::system, Appearance::light, Appearance::dark}) check(v);
  for (auto v : {PanelModeSetting::automatic, PanelModeSetting::popover, PanelModeSetting::window}) check(v);
  for (auto v : {TrayLabelMode::task_and_time, TrayLabelMode::time_only, TrayLabelMode::off}) check(v);
  for (auto v : {RoundingMode::up, RoundingMode::down, RoundingMode::nearest}) check(v);

  auto unknown = decode_enum<Appearance>(tavo_core::lenient::Tree("DARK"));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message, "unknown variant `DARK`, expected one of `system`, `light`, `dark`");
}
