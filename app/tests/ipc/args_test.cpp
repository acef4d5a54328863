// Decoding of command arguments: the records, single values and the settings patch, with
// the exact texts that reject a call.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tavo_app/ipc/args_json.hpp"

using namespace tavo_app::ipc;
using nlohmann::json;
using tavo_core::calc::report_periods::Period;

namespace {

template <class T>
std::string rejection(const char* command, const char* key, const std::string& args_text) {
  const json args = json::parse(args_text);
  auto got = required_arg<T>(&args, command, key);
  return got ? std::string("decoded") : got.error();
}

struct Case {
  std::string (*decode)(const std::string&);
  std::string args;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.decode(c.args), c.expected) << c.args;
}

std::string client(const std::string& a) { return rejection<ClientInput>("create_client", "input", a); }
std::string project(const std::string& a) { return rejection<ProjectInput>("create_project", "input", a); }
std::string start(const std::string& a) { return rejection<StartTimerRequest>("start_timer", "request", a); }
std::string manual(const std::string& a) { return rejection<ManualEntryInput>("add_manual_entry", "input", a); }
std::string update(const std::string& a) { return rejection<EntryUpdate>("update_entry", "input", a); }
std::string report(const std::string& a) { return rejection<ReportQuery>("get_report", "query", a); }
std::string webhook(const std::string& a) { return rejection<WebhookInput>("save_webhook", "input", a); }
std::string choices(const std::string& a) { return rejection<std::vector<ProposalChoice>>("accept_day_proposals", "choices", a); }
std::string filter(const std::string& a) { return rejection<SavedFilterInput>("save_filter", "input", a); }
std::string running(const std::string& a) { return rejection<RunningEntryUpdate>("update_running_entry", "input", a); }
std::string setup(const std::string& a) { return rejection<OnboardingSetupInput>("onboarding_complete_setup", "input", a); }
std::string patch(const std::string& a) { return rejection<tavo_app::settings::SettingsPatch>("update_settings", "patch", a); }

TEST(IpcArgs, ClientInputRefusals) {
  check({
      {client, R"({"input":{"name":"A","hourlyRate":80,"roundingIncrementMinutes":15,"foo":1}})", "decoded"},
      {client, R"({"input":{"name":"A","hourlyRate":1}})", "invalid args `input` for command `create_client`: missing field `roundingIncrementMinutes`"},
      {client, R"({"input":{"name":"A","roundingIncrementMinutes":1}})", "invalid args `input` for command `create_client`: missing field `hourlyRate`"},
      {client, R"({"input":{"HourlyRate":1}})", "invalid args `input` for command `create_client`: missing field `name`"},
      {client, R"({"input":{"name":"A","hourlyRate":"80","roundingIncrementMinutes":1}})", "invalid args `input` for command `create_client`: invalid type: string \"80\", expected f64"},
      {client, R"({"input":{"name":"A","hourlyRate":1,"roundingIncrementMinutes":15.0}})", "invalid args `input` for command `create_client`: invalid type: floating point `15.0`, expected i32"},
      {client, R"({"input":{"name":"A","hourlyRate":1,"roundingIncrementMinutes":3000000000}})", "invalid args `input` for command `create_client`: invalid value: integer `3000000000`, expected i32"},
      {client, R"({"input":{"name":1,"color":2,"hourlyRate":1}})", "invalid args `input` for command `create_client`: invalid type: integer `2`, expected a string"},
      {client, R"({"input":{"name":"A","hourlyRate":1,"roundingIncrementMinutes":1,"roundingMode":"Up"}})", "invalid args `input` for command `create_client`: unknown variant `Up`, expected one of `up`, `down`, `nearest`"},
      {client, R"({"input":null})", "invalid args `input` for command `create_client`: invalid type: null, expected struct ClientInput"},
      {client, R"({})", "invalid args `input` for command `create_client`: command create_client missing required key input"},
      {client, R"({"input":["A",1,null,null]})", "invalid args `input` for command `create_client`: invalid length 4, expected struct ClientInput with 6 elements"},
      {client, R"({"input":["A",1,null,null,15,null,7]})", "invalid args `input` for command `create_client`: invalid length 7, expected fewer elements in array"},
      {client, R"({"input":["A",1,null,null,15,"nearest"]})", "decoded"},
  });
  const json args = json::parse(R"({"input":{"name":"A","hourlyRate":85,"color":null,"roundingIncrementMinutes":-5}})");
  auto input = required_arg<ClientInput>(&args, "create_client", "input");
  ASSERT_TRUE(input);
  EXPECT_EQ(input->hourly_rate, 85.0);
  EXPECT_FALSE(input->color);
  EXPECT_EQ(input->rounding_increment_minutes, -5);
}

TEST(IpcArgs, ProjectAndReportQueryRefusals) {
  check({
      {project, R"({"input":{"clientId":"c","name":"P","hourlyRate":1,"billableDefault":true,"roundingIncrementMinutes":0}})",
       "invalid args `input` for command `create_project`: missing field `budgetAmount`"},
      {project, R"({"input":{"clientId":"c","name":"P","hourlyRate":1,"billableDefault":true,"roundingIncrementMinutes":0,"budgetAmount":0,"budgetType":null}})", "decoded"},
      {project, R"({"input":{"clientId":"c","name":"P","hourlyRate":null,"billableDefault":true,"roundingIncrementMinutes":0,"budgetAmount":0}})",
       "invalid args `input` for command `create_project`: invalid type: null, expected f64"},
      {project, R"({"input":{"clientId":"c","name":"P","hourlyRate":1,"billableDefault":true,"roundingIncrementMinutes":0,"budgetAmount":0,"budgetPeriod":"weekly"}})",
       "invalid args `input` for command `create_project`: unknown variant `weekly`, expected `monthly` or `total`"},
      {report, R"({"query":["thisMonth",null,null]})", "decoded"},
      {report, R"({"query":["thisMonth",null]})", "invalid args `query` for command `get_report`: invalid length 2, expected struct ReportQuery with 7 elements"},
      {report, R"({"query":{"period":"nextWeek"}})",
       "invalid args `query` for command `get_report`: unknown variant `nextWeek`, expected one of `thisWeek`, `lastWeek`, `thisMonth`, `lastMonth`, `thisYear`, `custom`, `allTime`"},
      {report, R"({"query":{"period":"custom","customStart":"2026-13-01"}})", "invalid args `query` for command `get_report`: input is out of range"},
      {report, R"({"query":{"period":"custom","customStart":20260101}})", "invalid args `query` for command `get_report`: invalid type: integer `20260101`, expected a formatted date string"},
  });
  const json args = json::parse(R"({"query":{"period":{"custom":null},"customStart":"2026-03-01","granularity":"week"}})");
  auto query = required_arg<ReportQuery>(&args, "get_report", "query");
  ASSERT_TRUE(query);
  EXPECT_EQ(query->period, Period::custom);
  EXPECT_EQ(query->custom_start, tavo_core::Date::from_ymd(2026, 3, 1));
  EXPECT_FALSE(query->custom_end);
}

TEST(IpcArgs, TimerAndEntryRefusals) {
  check({
      {start, R"({"request":{"projectId":"p","mode":"replace","source":"panel"}})", "invalid args `request` for command `start_timer`: missing field `backdateToUntracked`"},
      {start, R"({"request":{"projectId":"p","mode":"Replace","backdateToUntracked":false,"source":"panel"}})",
       "invalid args `request` for command `start_timer`: unknown variant `Replace`, expected `replace` or `parallel`"},
      {start, R"({"request":"p1"})", "invalid args `request` for command `start_timer`: invalid type: string \"p1\", expected struct StartTimerRequest"},
      {start, R"({"other":1})", "invalid args `request` for command `start_timer`: command start_timer missing required key request"},
      {start, R"({"request":{"projectId":"p","mode":{"parallel":null},"backdateToUntracked":true,"source":"deepLink"}})", "decoded"},
      {manual, R"({"input":{"clientId":"c","projectId":"p","description":"d","startTime":"2026-03-01 09:00:00","endTime":"2026-03-01T10:00:00Z"}})",
       "invalid args `input` for command `add_manual_entry`: premature end of input"},
      {manual, R"({"input":{"clientId":"c","projectId":"p","description":"d","billable":null,"startTime":"2026-03-01 09:00:00+01:00","endTime":"2026-03-01T10:00:00Z"}})", "decoded"},
      {update, R"({"input":{"clientId":"c","projectId":"p","description":"d","billable":null,"startTime":"2026-03-01T09:00:00Z","endTime":"2026-03-01T10:00:00Z","unlockInvoiced":false}})",
       "invalid args `input` for command `update_entry`: invalid type: null, expected a boolean"},
      {update, R"({"input":{"clientId":"c","projectId":"p","description":"d","billable":true,"startTime":"2026-03-01T09:00:00Z","endTime":"2026-03-01T10:00:00Z"}})",
       "invalid args `input` for command `update_entry`: missing field `unlockInvoiced`"},
      {update, R"({"input":{"clientId":"c","projectId":"p","description":"d","billable":true,"startTime":5,"endTime":"x","unlockInvoiced":false}})",
       "invalid args `input` for command `update_entry`: input contains invalid characters"},
      {update, R"({"input":{"clientId":"c","projectId":"p","description":"d","billable":true,"startTime":5,"endTime":"2026-03-01T10:00:00Z","unlockInvoiced":false}})",
       "invalid args `input` for command `update_entry`: invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
      {running, R"({"input":{"description":"d","projectId":"p"}})", "invalid args `input` for command `update_running_entry`: missing field `startTime`"},
      {running, R"({"input":{"description":null,"projectId":"p","startTime":"2026-03-01T09:00:00Z"}})",
       "invalid args `input` for command `update_running_entry`: invalid type: null, expected a string"},
      {filter, R"({"input":{"name":"n","chip":"c","query":"q","period":null}})", "invalid args `input` for command `save_filter`: invalid type: null, expected string or map"},
      {setup, R"({"input":{"clientName":"A","hourlyRateText":80,"projectName":"P"}})", "invalid args `input` for command `onboarding_complete_setup`: invalid type: integer `80`, expected a string"},
  });
  const json args = json::parse(R"({"input":{"clientId":"c","projectId":"p","description":"d","startTime":"2026-03-02 09:15:00+01:00","endTime":"2026-03-02t09:15:00 UTC"}})");
  auto entry = required_arg<ManualEntryInput>(&args, "add_manual_entry", "input");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->start_time, *tavo_core::Instant::from_civil(2026, 3, 2, 8, 15, 0));
  EXPECT_EQ(entry->end_time, *tavo_core::Instant::from_civil(2026, 3, 2, 9, 15, 0));
  EXPECT_FALSE(entry->billable);
}

TEST(IpcArgs, WebhookAndChoicesRefusals) {
  check({
      {webhook, R"({"input":{"name":"n","url":"u","events":["time_entry_created","foo"],"isActive":true,"retryAttempts":3,"timeoutMs":1}})",
       "invalid args `input` for command `save_webhook`: unknown variant `foo`, expected one of `time_entry_created`, `time_entry_updated`, `time_entry_deleted`, "
       "`time_entry_started`, `time_entry_stopped`, `project_created`, `project_updated`, `client_created`, `client_updated`"},
      {webhook, R"({"input":{"name":"n","url":"u","events":"time_entry_created","isActive":true,"retryAttempts":3,"timeoutMs":1}})",
       "invalid args `input` for command `save_webhook`: invalid type: string \"time_entry_created\", expected a sequence"},
      {choices, R"({"choices":{}})", "invalid args `choices` for command `accept_day_proposals`: invalid type: map, expected a sequence"},
      {choices, R"({"choices":[{"key":"a"},3]})", "invalid args `choices` for command `accept_day_proposals`: invalid type: integer `3`, expected struct ProposalChoice"},
      {choices, R"({"choices":[{"projectId":"p"}]})", "invalid args `choices` for command `accept_day_proposals`: missing field `key`"},
  });
  const json args = json::parse(R"({"input":{"name":"n","url":"u","events":["client_created","client_created"],"isActive":true,"retryAttempts":3,"timeoutMs":1}})");
  auto input = required_arg<WebhookInput>(&args, "save_webhook", "input");
  ASSERT_TRUE(input);
  EXPECT_FALSE(input->id);
  ASSERT_EQ(input->events.size(), 2u);
  EXPECT_EQ(input->events[1], tavo_core::WebhookEvent::ClientCreated);
  const json list = json::parse(R"({"choices":[{"key":"b","projectId":"p"},{"key":"a"}]})");
  auto decoded = required_arg<std::vector<ProposalChoice>>(&list, "accept_day_proposals", "choices");
  ASSERT_TRUE(decoded);
  EXPECT_EQ((*decoded)[0].key, "b");
  EXPECT_FALSE((*decoded)[1].project_id);
}

TEST(IpcArgs, SingleValuesAndPayloadForms) {
  const json args = json::parse(R"({"reason":"escape","choice":null,"active":"yes","dx":3,"dy":"3","tool":"gemini","client":{"codex":null}})");
  EXPECT_EQ(required_arg<PanelHideReason>(&args, "panel_hide", "reason").error(),
            "invalid args `reason` for command `panel_hide`: unknown variant `escape`, expected one of `toggle`, `esc`, `blur`, "
            "`timerStarted`, `openSettings`, `openReports`, `openMain`, `quit`, `close`, `trayMenu`, `other`");
  EXPECT_EQ(required_arg<RecoveryChoice>(&args, "resolve_recovery", "choice").error(),
            "invalid args `choice` for command `resolve_recovery`: invalid type: null, expected string or map");
  EXPECT_EQ(required_arg<NudgeAction>(&args, "nudge_act", "action").error(),
            "invalid args `action` for command `nudge_act`: command nudge_act missing required key action");
  EXPECT_EQ(required_arg<bool>(&args, "panel_set_hold", "active").error(),
            "invalid args `active` for command `panel_set_hold`: invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(*required_arg<double>(&args, "mini_timer_pointer", "dx"), 3.0);
  EXPECT_EQ(required_arg<double>(&args, "mini_timer_pointer", "dy").error(),
            "invalid args `dy` for command `mini_timer_pointer`: invalid type: string \"3\", expected f64");
  EXPECT_EQ(required_arg<AgentTool>(&args, "set_agent_tool_enabled", "tool").error(),
            "invalid args `tool` for command `set_agent_tool_enabled`: unknown variant `gemini`, expected one of `claude`, `codex`, `antigravity`");
  EXPECT_EQ(*required_arg<McpClient>(&args, "install_mcp", "client"), McpClient::codex);
  EXPECT_EQ(required_arg<PanelHideReason>(nullptr, "panel_hide", "reason").error(),
            "invalid args `reason` for command `panel_hide`: command panel_hide expected a value for key reason but the IPC call used a bytes payload");
  auto none = optional_arg<tavo_core::Date>(&args, "panel_set_period", "customStart");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  const json month13 = json::parse(R"({"customStart":"2026-13-01"})");
  EXPECT_EQ(optional_arg<tavo_core::Date>(&month13, "panel_set_period", "customStart").error(),
            "invalid args `customStart` for command `panel_set_period`: input is out of range");
  const json pages = json::parse(R"({"page":"Einstellungen","tab":{"companion":null},"choice":"stop_at_heartbeat"})");
  EXPECT_FALSE(required_arg<MainPage>(&pages, "open_main_window", "page"));
  EXPECT_EQ(*required_arg<SettingsTab>(&pages, "open_settings_window", "tab"), SettingsTab::companion);
  EXPECT_FALSE(required_arg<RecoveryChoice>(&pages, "resolve_recovery", "choice"));
}

TEST(IpcArgs, SettingsPatchSectionsTakeTheirDefaultsNotTheCurrentValues) {
  check({
      {patch, R"({})", "invalid args `patch` for command `update_settings`: command update_settings missing required key patch"},
      {patch, R"({"patch":null})", "invalid args `patch` for command `update_settings`: invalid type: null, expected struct SettingsPatch"},
      {patch, R"({"patch":{"backupSchedule":{"autoEnabled":true}}})", "invalid args `patch` for command `update_settings`: missing field `intervalDays`"},
      {patch, R"({"patch":{"backupSchedule":{"autoEnabled":true,"intervalDays":3}}})", "invalid args `patch` for command `update_settings`: missing field `rotationCount`"},
      {patch, R"({"patch":{"backupSchedule":{"autoEnabled":null,"intervalDays":3,"rotationCount":2}}})", "invalid args `patch` for command `update_settings`: invalid type: null, expected a boolean"},
      {patch, R"({"patch":{"appearance":"Dark"}})", "invalid args `patch` for command `update_settings`: unknown variant `Dark`, expected one of `system`, `light`, `dark`"},
      {patch, R"({"patch":{"idle":{"timeoutMinutes":1.5}}})", "invalid args `patch` for command `update_settings`: invalid type: floating point `1.5`, expected i32"},
      {patch, R"({"patch":{"idle":{"timeoutMinutes":2147483648}}})", "invalid args `patch` for command `update_settings`: invalid value: integer `2147483648`, expected i32"},
      {patch, R"({"patch":{"launchAtLogin":"true"}})", "invalid args `patch` for command `update_settings`: invalid type: string \"true\", expected a boolean"},
      {patch, R"({"patch":{"nudge":"on"}})", "invalid args `patch` for command `update_settings`: invalid type: string \"on\", expected struct NudgeSettings"},
      {patch, R"({"patch":{"agents":{"projectMapping":{"a":1}}}})", "invalid args `patch` for command `update_settings`: invalid type: integer `1`, expected a string"},
      {patch, R"({"patch":{"nudge":{"workdays":{}}}})", "invalid args `patch` for command `update_settings`: invalid type: map, expected a sequence"},
      {patch, R"({"patch":{"reminder":{"afterHours":"2"}}})", "invalid args `patch` for command `update_settings`: invalid type: string \"2\", expected f64"},
  });
  const json args = json::parse(R"({"patch":{"nudge":{"enabled":true},"reminder":{"afterHours":2},"language":null,"toggleShortcut":"X","backup":{"folder":"/x"},
                                    "idle":[true],"miniTimer":[]}})");
  auto decoded = required_arg<tavo_app::settings::SettingsPatch>(&args, "update_settings", "patch");
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->nudge->enabled);
  EXPECT_EQ(decoded->nudge->work_end_hour, 19);
  EXPECT_EQ(decoded->nudge->workdays, (std::vector<std::int32_t>{2, 3, 4, 5, 6}));
  EXPECT_EQ(decoded->reminder->after_hours, 2.0);
  EXPECT_FALSE(decoded->reminder->enabled);
  EXPECT_FALSE(decoded->language);
  EXPECT_FALSE(decoded->backup_schedule);
  EXPECT_TRUE(decoded->idle->detection_enabled);
  EXPECT_EQ(decoded->idle->timeout_minutes, 15);
  EXPECT_TRUE(decoded->mini_timer->hide_from_capture);
  const json empty_language = json::parse(R"({"patch":{"language":""}})");
  EXPECT_EQ(required_arg<tavo_app::settings::SettingsPatch>(&empty_language, "update_settings", "patch")->language, "");
}

}  // namespace
