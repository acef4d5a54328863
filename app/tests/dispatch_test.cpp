#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "command_dispatch_fixture.hpp"
#include "tavo_app/small_windows/nudge/action_handler.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/services/app_webhook_store.hpp"
#include "tavo_app/services/webhook_service.hpp"
#include "tavo_testing/https_recorder.hpp"
#include "tavo_testing/wait_until.hpp"
#include "tavo_webhooks/service.hpp"
#include "tavo_app/services/billing.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/surface/shortcut.hpp"

namespace tavo_app::testing {
namespace {

using commands::CommandEnv;
using commands::Executor;
using commands::InvokeCall;

using RecordingReply = AwaitedReply<nlohmann::json>;

class FakeShell final : public shell::ShellControl {
 public:
  // Every body asks for the state first, so this also tells on which thread bodies run.
  std::shared_ptr<state::AppState> registered_state() const override {
    {
      std::lock_guard lock(threads_mutex);
      body_threads.insert(std::this_thread::get_id());
    }
    if (throw_on_state) throw std::runtime_error("state gone");
    return state;
  }
  std::shared_ptr<surface::Surface> surface() const override { return nullptr; }
  void request_exit(int code) override { exits.push_back(code); }
  std::shared_ptr<state::AppState> state;
  std::vector<int> exits;
  std::atomic<bool> throw_on_state = false;
  mutable std::mutex threads_mutex;
  mutable std::set<std::thread::id> body_threads;
};

class FakeShortcut final : public surface::ToggleShortcut {
 public:
  std::string normalize(std::string_view accelerator) const override {
    return accelerator == "alt+ctrl+k" ? "Ctrl+Alt+K" : std::string(accelerator);
  }
  tavo_core::Result<ipc::HotkeyState, std::string> apply(const std::string& accelerator) override {
    applied = accelerator;
    ipc::HotkeyState state;
    state.accelerator = accelerator;
    return state;
  }
  std::string applied;
};

TEST(CommandTable, HoldsEveryCommandWithItsExecutor) {
  const auto table = commands::command_table();
  ASSERT_EQ(table.size(), 115u);
  int sync = 0, async = 0, blocking = 0, dispatcher = 0;
  for (const auto& entry : table) {
    EXPECT_GE(entry.name.size(), 8u) << entry.name;
    EXPECT_LE(entry.name.size(), 26u) << entry.name;
    EXPECT_NE(entry.name.size(), 24u) << entry.name;
    EXPECT_EQ(commands::find_command(entry.name), &entry);
    switch (entry.executor) {
      case Executor::sync: ++sync; break;
      case Executor::async_future: ++async; break;
      case Executor::blocking: ++blocking; break;
      case Executor::dispatcher: ++dispatcher; break;
    }
  }
  EXPECT_EQ(sync, 56);
  EXPECT_EQ(async, 28);
  // The openers among them: they wait for the desktop, never in the ordered queue.
  EXPECT_EQ(blocking, 29);
  for (const char* opener : {"open_external", "reveal_path", "open_data_folder", "open_log_folder"}) {
    EXPECT_EQ(commands::find_command(opener)->executor, Executor::blocking) << opener;
  }
  // The dirty flags and the close request answer in the dispatcher's own call.
  EXPECT_EQ(dispatcher, 2);
  EXPECT_EQ(commands::find_command("main_set_dirty")->executor, Executor::dispatcher);
  EXPECT_EQ(commands::find_command("quit_app")->executor, Executor::async_future);
  EXPECT_EQ(commands::find_command("start_timer")->executor, Executor::blocking);
  // A sentence waits for an AI tool's child process, which no async thread may wait for.
  EXPECT_EQ(commands::find_command("resolve_sentence")->executor, Executor::blocking);
}

TEST(CommandTable, MatchesNamesExactly) {
  for (const char* name : {"GET_SNAPSHOT", "get_snapshot ", " get_snapshot", "get-snapshot", "get_snapsho", "get",
                           "aaaaaaaaaaaaaaaaaaaaaaaa", "a_name_that_is_far_too_long_for_the_table"}) {
    EXPECT_EQ(commands::find_command(name), nullptr) << name;
  }
  EXPECT_NE(commands::find_command("get_snapshot"), nullptr);
}

class DispatchTest : public CommandDispatchWith<nlohmann::json, FakeShell> {
 protected:
  // The dispatcher's own checks need no snapshots.
  void start_publisher() override {}

  // Dispatches through the shell's side; the reply and whether the call was answered when
  // the dispatcher returned.
  std::pair<std::shared_ptr<RecordingReply>, bool> call(const std::string& name, const std::string& args = "{}") {
    auto reply = send(name, args);
    return {reply, reply->answered()};
  }
};

TEST_F(DispatchTest, UnknownNamesAndCommandsWithoutHandlerAreNotFound) {
  for (const char* name : {"Get_Snapshot", "get_snapshot ", "get-snapshot", "export_csv"}) {
    auto [reply, now] = call(name);
    EXPECT_TRUE(now) << name;
    auto [ok, value] = reply->wait();
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, std::string("Command ") + name + " not found");
  }
  // The shortcut command needs the shortcut of the windows, the nudge answer the nudges.
  auto [reply, now] = call("set_toggle_shortcut", R"({"accelerator":"Ctrl+K"})");
  EXPECT_EQ(reply->wait().second, "Command set_toggle_shortcut not found");
  auto [nudge, now2] = call("nudge_act", R"({"nudgeId":"n1","action":"later"})");
  EXPECT_EQ(nudge->wait().second, "Command nudge_act not found");
}

TEST_F(DispatchTest, GetSnapshotAnswersWithoutMovingTheCounters) {
  auto [first, now] = call("get_snapshot");
  auto [second, now2] = call("get_snapshot");
  const auto a = first->wait();
  const auto b = second->wait();
  ASSERT_TRUE(a.first);
  EXPECT_EQ(a.second, b.second);
  EXPECT_EQ(state->snapshot_seq(), 0u);
  EXPECT_EQ(state->data_revision(), 0u);
}

TEST_F(DispatchTest, SyncArgumentErrorsRejectAndTheHandlerDoesNotRun) {
  const auto before = state->settings();
  auto [reply, now] = call("update_settings", R"({"patch": 5})");
  auto [ok, value] = reply->wait();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(value.get<std::string>().starts_with("invalid args `patch` for command `update_settings`: invalid type"))
      << value;
  auto [missing, now2] = call("update_settings", "{}");
  EXPECT_EQ(missing->wait().second,
            "invalid args `patch` for command `update_settings`: command update_settings missing required key patch");
  EXPECT_EQ(state->settings(), before);
}

TEST_F(DispatchTest, EmptyPatchChangesNothingAndARealOneIsSaved) {
  std::filesystem::remove(paths.settings_file());
  auto [empty, now] = call("update_settings", R"({"patch": {}})");
  EXPECT_EQ(empty->wait(), std::make_pair(true, nlohmann::json(nullptr)));
  EXPECT_FALSE(std::filesystem::exists(paths.settings_file()));

  auto [changed, now2] = call("update_settings", R"({"patch": {"launchAtLogin": true}})");
  EXPECT_TRUE(changed->wait().first);
  EXPECT_TRUE(state->settings().launch_at_login);
  EXPECT_TRUE(std::filesystem::exists(paths.settings_file()));
}

// The amounts price by the shared billing defaults: a changed rounding rule or currency in
// the settings reaches them at once, not only at the next start.
TEST_F(DispatchTest, ChangedBillingSettingsReachTheSharedDefaults) {
  auto [changed, now] = call("update_settings",
                             R"({"patch": {"billing": {"defaultRoundingIncrementMinutes": 15, "defaultRoundingMode": "up",)"
                             R"( "defaultCurrencyCode": "CHF"}}})");
  ASSERT_TRUE(changed->wait().first);
  auto defaults = services::read_billing_settings(*state->services().billing);
  EXPECT_EQ(defaults.default_rounding_increment_minutes, 15);
  EXPECT_EQ(defaults.default_rounding_mode, services::RoundingMode::up);
  EXPECT_EQ(defaults.default_currency_code, "CHF");

  // Below 2 minutes means no rounding; another section's change leaves the defaults alone.
  ASSERT_TRUE(call("update_settings", R"({"patch": {"billing": {"defaultRoundingIncrementMinutes": 0}}})").first->wait().first);
  ASSERT_TRUE(call("update_settings", R"({"patch": {"launchAtLogin": true}})").first->wait().first);
  defaults = services::read_billing_settings(*state->services().billing);
  EXPECT_EQ(defaults.default_rounding_increment_minutes, 1);
  EXPECT_EQ(defaults.default_rounding_mode, services::RoundingMode::nearest);
  EXPECT_FALSE(defaults.default_currency_code.empty());
}

TEST_F(DispatchTest, SmallAcknowledgements) {
  state->lock_windows()->last_error = "boom";
  EXPECT_EQ(call("clear_error").first->wait().second, nullptr);
  EXPECT_FALSE(state->lock_windows()->last_error.has_value());
  EXPECT_EQ(call("clear_error").first->wait().second, nullptr);  // nothing shown: still answered

  EXPECT_EQ(call("dismiss_internal_hint").first->wait().second, nullptr);
  EXPECT_EQ(call("dismiss_internal_hint").first->wait().second, nullptr);
  EXPECT_TRUE(state->runtime().internal_hint_dismissed);

  EXPECT_EQ(call("whats_new_from_swift", R"({"ignored": 1})").first->wait().second, false);

  const auto status = call("backup_status").first->wait().second;
  EXPECT_EQ(status["folderReachable"], false);
  EXPECT_EQ(status["lastFailure"], nullptr);
}

TEST_F(DispatchTest, ConfigureToggleShortcutRejectsInTheInterfaceLanguage) {
  for (auto [language, text] : {std::pair{"de", "Kein Kürzel über das Systemportal gebunden"},
                                std::pair{"en", "No shortcut is bound through the system portal"}}) {
    set_settings([&](settings::AppSettings& s) { s.language = language; });
    auto [reply, now] = call("configure_toggle_shortcut");
    EXPECT_EQ(reply->wait(), std::make_pair(false, nlohmann::json(text)));
  }
}

TEST_F(DispatchTest, SetToggleShortcutStoresTheNormalisedTextThenPutsItIntoForce) {
  auto shortcut = std::make_shared<FakeShortcut>();
  env.shortcut = shortcut;
  auto [reply, now] = call("set_toggle_shortcut", R"({"accelerator":"alt+ctrl+k"})");
  auto [ok, value] = reply->wait();
  ASSERT_TRUE(ok) << value;
  EXPECT_EQ(value["accelerator"], "Ctrl+Alt+K");
  EXPECT_EQ(shortcut->applied, "Ctrl+Alt+K");
  EXPECT_EQ(state->settings().toggle_shortcut, "Ctrl+Alt+K");
  EXPECT_EQ(settings::AppSettings::read(paths.settings_file()).toggle_shortcut, "Ctrl+Alt+K");
}

TEST_F(DispatchTest, AsyncArgumentErrorsArriveAfterTheDispatcherReturned) {
  env.shortcut = std::make_shared<FakeShortcut>();
  auto [reply, now] = call("set_toggle_shortcut", "{}");
  auto [ok, value] = reply->wait();
  EXPECT_FALSE(ok);
  EXPECT_EQ(value, "invalid args `accelerator` for command `set_toggle_shortcut`: command set_toggle_shortcut "
                   "missing required key accelerator");
  EXPECT_EQ(reply->answers(), 1);
}

TEST_F(DispatchTest, SyncBodiesRunOffTheCallingThreadOneAfterAnotherInArrivalOrder) {
  // Alternating changes and reads: if two ran at once or out of order, the answers' places
  // or the last value would show it.
  std::vector<std::shared_ptr<RecordingReply>> replies;
  for (int i = 0; i < 40; ++i) {
    const std::string patch = i % 2 == 0 ? R"({"patch": {"launchAtLogin": true}})" : R"({"patch": {"launchAtLogin": false}})";
    replies.push_back(call("update_settings", patch).first);
    replies.push_back(call(i % 3 == 0 ? "clear_error" : "get_snapshot").first);
  }
  replies.push_back(call("update_settings", R"({"patch": {"launchAtLogin": true}})").first);
  int last_place = 0;
  for (const auto& reply : replies) {
    auto [ok, value] = reply->wait();
    EXPECT_TRUE(ok) << value;
    EXPECT_GT(reply->place(), last_place);
    last_place = reply->place();
    EXPECT_EQ(reply->answers(), 1);
  }
  EXPECT_TRUE(state->settings().launch_at_login);
  std::lock_guard lock(shell->threads_mutex);
  EXPECT_FALSE(shell->body_threads.empty());
  EXPECT_EQ(shell->body_threads.count(std::this_thread::get_id()), 0u);
}

class ThrowingShortcut final : public surface::ToggleShortcut {
 public:
  std::string normalize(std::string_view accelerator) const override { return std::string(accelerator); }
  tavo_core::Result<ipc::HotkeyState, std::string> apply(const std::string&) override {
    throw std::runtime_error("no key grab");
  }
};

TEST_F(DispatchTest, AnExceptionEscapingABodyFailsTheCallOnceAsAFailedTask) {
  env.shortcut = std::make_shared<ThrowingShortcut>();
  auto async = call("set_toggle_shortcut", R"({"accelerator":"Ctrl+K"})").first;
  EXPECT_EQ(async->wait(), std::make_pair(false, nlohmann::json("task panicked: no key grab")));
  EXPECT_EQ(async->answers(), 1);

  shell->throw_on_state = true;
  for (const char* name : {"get_snapshot", "update_settings", "stop_all_timers"}) {
    auto reply = call(name, R"({"patch": {}})").first;
    EXPECT_EQ(reply->wait(), std::make_pair(false, nlohmann::json("task panicked: state gone"))) << name;
    EXPECT_EQ(reply->answers(), 1) << name;
  }
  // The executors go on after a failed body.
  shell->throw_on_state = false;
  EXPECT_TRUE(call("get_snapshot").first->wait().first);
}

TEST_F(DispatchTest, WithoutARegisteredStateTheCallIsRejected) {
  shell->state = nullptr;
  auto [ok, value] = call("get_snapshot").first->wait();
  EXPECT_FALSE(ok);
  EXPECT_EQ(value, "application state is not registered for command get_snapshot");
}

// The timer commands over the fixture's real store.
class TimerDispatch : public DispatchTest {
 protected:
  static std::string start_request(const std::string& project, const std::string& mode = "replace",
                                   const std::string& source = "panel") {
    return nlohmann::json{{"request",
                           {{"projectId", project}, {"mode", mode}, {"source", source}, {"backdateToUntracked", false}}}}
        .dump();
  }
  std::string started(const std::string& args) {
    auto [ok, value] = call("start_timer", args).first->wait();
    EXPECT_TRUE(ok) << value;
    return value.is_string() ? value.get<std::string>() : std::string();
  }
};

TEST_F(TimerDispatch, StartThenStopAtAnInstantGivenWithAnOffset) {
  const std::string site = add_project("Site");
  const std::string id = started(start_request(site));
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(running_count(), 1);
  EXPECT_EQ(store().get_entry(id).value()->entry_description, "Working on Site");

  clock->set(utc(2025, 3, 7, 13, 0));
  auto [ok, value] = call("stop_timer_at", nlohmann::json{{"entryId", id}, {"endTime", "2025-03-07T13:30:00+01:00"}}.dump())
                         .first->wait();
  EXPECT_EQ(std::make_pair(ok, value), std::make_pair(true, nlohmann::json(nullptr)));
  EXPECT_EQ(end_of(id), utc(2025, 3, 7, 12, 30));
  EXPECT_EQ(running_count(), 0);
}

TEST_F(TimerDispatch, ArgumentsAreDecodedBeforeAnyTimerIsTouched) {
  const std::string site = add_project("Site");
  struct Case {
    const char* command;
    std::string args;
    std::string starts_with;
  };
  const std::string id = started(start_request(site));
  const Case cases[] = {
      {"start_timer", "{}",
       "invalid args `request` for command `start_timer`: command start_timer missing required key request"},
      {"start_timer", nlohmann::json{{"request", {{"projectId", site}, {"mode", "swap"}, {"source", "panel"},
                                                  {"backdateToUntracked", false}}}}.dump(),
       "invalid args `request` for command `start_timer`: unknown variant `swap`"},
      {"stop_timer", R"({"entryId": 7})", "invalid args `entryId` for command `stop_timer`: invalid type"},
      {"stop_timer_at", nlohmann::json{{"entryId", id}, {"endTime", "2025-03-07T12:30:00"}}.dump(),
       "invalid args `endTime` for command `stop_timer_at`: "},
      {"stop_timer_at", nlohmann::json{{"endTime", "2025-03-07T12:30:00Z"}}.dump(),
       "invalid args `entryId` for command `stop_timer_at`: command stop_timer_at missing required key entryId"},
      {"update_running_entry", nlohmann::json{{"entryId", id}}.dump(),
       "invalid args `input` for command `update_running_entry`: command update_running_entry missing required key input"},
  };
  for (const Case& c : cases) {
    auto [reply, now] = call(c.command, c.args);
    auto [ok, value] = reply->wait();
    EXPECT_FALSE(ok) << c.command << " " << c.args;
    ASSERT_TRUE(value.is_string()) << value;
    EXPECT_TRUE(value.get<std::string>().starts_with(c.starts_with)) << value;
    EXPECT_EQ(reply->answers(), 1);
  }
  EXPECT_EQ(running_count(), 1);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 1);
}

TEST_F(TimerDispatch, FailuresOfTheOrchestrationComeBackUnchanged) {
  const std::string site = add_project("Site");
  const std::string id = started(start_request(site));
  // An end an hour ahead of the clock is refused; the timer keeps running.
  auto [ok, value] = call("stop_timer_at", nlohmann::json{{"entryId", id}, {"endTime", "2025-03-07T13:00:00Z"}}.dump())
                         .first->wait();
  EXPECT_FALSE(ok);
  EXPECT_EQ(value, state->translate_with_args("timer.error.stopAtFuture"));
  EXPECT_EQ(running_count(), 1);

  auto [panel_ok, panel] = call("start_timer", start_request("nothing")).first->wait();
  EXPECT_EQ(std::make_pair(panel_ok, panel), std::make_pair(false, nlohmann::json("Client or project not found")));
  EXPECT_TRUE(alerts->errors.empty());
  auto [tray_ok, tray] = call("start_timer", start_request("nothing", "replace", "tray")).first->wait();
  EXPECT_EQ(std::make_pair(tray_ok, tray), std::make_pair(false, nlohmann::json("Client or project not found")));
  ASSERT_EQ(alerts->errors.size(), 1u);
  EXPECT_EQ(alerts->errors[0].first, "timer.error.startFailed");
}

TEST_F(TimerDispatch, StoppingWhatIsNotRunningResolvesWithNull) {
  EXPECT_EQ(call("stop_all_timers").first->wait(), std::make_pair(true, nlohmann::json(nullptr)));
  EXPECT_EQ(call("stop_timer", R"({"entryId":"none"})").first->wait(), std::make_pair(true, nlohmann::json(nullptr)));
  const std::string site = add_project("Site");
  const std::string web = add_project("Web", "Beta");
  started(start_request(site, "parallel"));
  started(start_request(web, "parallel"));
  EXPECT_EQ(running_count(), 2);
  EXPECT_EQ(call("stop_all_timers").first->wait(), std::make_pair(true, nlohmann::json(nullptr)));
  EXPECT_EQ(running_count(), 0);
}

TEST_F(TimerDispatch, UpdateRunningEntryChangesOnlyARunningEntry) {
  const std::string site = add_project("Site");
  const std::string id = started(start_request(site));
  // Every key is required; an empty project id keeps the project.
  const auto input = nlohmann::json{{"description", "Layout"}, {"projectId", ""}, {"startTime", "2025-03-07T11:30:00Z"}};
  auto [ok, value] = call("update_running_entry", nlohmann::json{{"entryId", id}, {"input", input}}.dump()).first->wait();
  EXPECT_TRUE(ok) << value;
  EXPECT_EQ(store().get_entry(id).value()->entry_description, "Layout");
  EXPECT_EQ(store().get_entry(id).value()->start_time, utc(2025, 3, 7, 11, 30));

  ASSERT_TRUE(call("stop_timer", nlohmann::json{{"entryId", id}}.dump()).first->wait().first);
  auto [stopped_ok, stopped] =
      call("update_running_entry", nlohmann::json{{"entryId", id}, {"input", {{"description", "Late"}, {"projectId", ""}, {"startTime", "2025-03-07T11:00:00Z"}}}}.dump())
          .first->wait();
  EXPECT_FALSE(stopped_ok);
  EXPECT_TRUE(stopped.is_string() && !stopped.get<std::string>().empty()) << stopped;
  EXPECT_EQ(store().get_entry(id).value()->entry_description, "Layout");
}

TEST_F(TimerDispatch, ManyStartsAtOnceEachGetTheirOwnEntry) {
  constexpr int kStarts = 12;
  std::vector<std::string> projects;
  for (int i = 0; i < kStarts; ++i) projects.push_back(add_project("P" + std::to_string(i), "C" + std::to_string(i)));
  std::vector<std::shared_ptr<RecordingReply>> replies;
  for (const auto& project : projects) replies.push_back(call("start_timer", start_request(project, "parallel")).first);
  std::set<std::string> ids;
  for (auto& reply : replies) {
    auto [ok, value] = reply->wait();
    ASSERT_TRUE(ok) << value;
    ids.insert(value.get<std::string>());
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kStarts));
  EXPECT_EQ(running_count(), kStarts);
}

class RecordingNudges final : public orchestrator::nudge::NudgeActionHandler {
 public:
  tavo_core::Result<void, std::string> apply_nudge_action(const state::AppState&, std::string_view nudge_id,
                                                          orchestrator::nudge::NudgeAction action) override {
    if (nudge_id == "boom") throw std::runtime_error("nudge gone");
    std::lock_guard lock(mutex);
    seen.emplace_back(std::string(nudge_id), action);
    return {};
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, orchestrator::nudge::NudgeAction>> seen;
};

TEST_F(TimerDispatch, NudgeActGoesToTheNudgeHandler) {
  auto nudges = std::make_shared<RecordingNudges>();
  env.nudge_actions = nudges;
  EXPECT_EQ(call("nudge_act", R"({"nudgeId":"n1","action":"muteToday"})").first->wait(),
            std::make_pair(true, nlohmann::json(nullptr)));
  {
    std::lock_guard lock(nudges->mutex);
    ASSERT_EQ(nudges->seen.size(), 1u);
    EXPECT_EQ(nudges->seen[0], std::make_pair(std::string("n1"), orchestrator::nudge::NudgeAction::muteToday));
  }
  auto [bad_ok, bad] = call("nudge_act", R"({"nudgeId":"n1","action":"MuteToday"})").first->wait();
  EXPECT_FALSE(bad_ok);
  EXPECT_TRUE(bad.get<std::string>().starts_with("invalid args `action` for command `nudge_act`: unknown variant `MuteToday`"))
      << bad;
  EXPECT_EQ(call("nudge_act", R"({"nudgeId":"boom","action":"later"})").first->wait(),
            std::make_pair(false, nlohmann::json("task panicked: nudge gone")));
  std::lock_guard lock(nudges->mutex);
  EXPECT_EQ(nudges->seen.size(), 1u);
}

TEST_F(DispatchTest, TheWebhookCommandsGoThroughTheWebhookService) {
  // Without a webhook service (a probe build) the commands reject.
  EXPECT_EQ(call("list_webhooks").first->wait().second, "Webhooks are not available in this build");

  webhooks->engine = tavo_webhooks::WebhookService::create(
      std::make_shared<services::webhooks_ipc::AppWebhookStore>(store(),
                                                                tavo_storage::StoreLocation{paths.store_file(), {}}),
      std::make_shared<services::webhooks_ipc::AppWebhookSecretStore>(secrets::Secrets::in_memory()), nullptr,
      std::string("no client in this test"));
  auto [saved, now] = call("save_webhook", R"({"input": {"name": "Billing", "url": "https://hooks.example.com/t",
      "events": ["project_created"], "isActive": true, "secret": "s3cret", "retryAttempts": 3, "timeoutMs": 30000}})");
  auto [ok, id] = saved->wait();
  ASSERT_TRUE(ok) << id;
  ASSERT_TRUE(id.is_string());
  auto [listed_ok, listed] = call("list_webhooks").first->wait();
  ASSERT_TRUE(listed_ok) << listed;
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], id);
  EXPECT_EQ(listed[0]["hasSecret"], true);
  EXPECT_FALSE(listed[0].contains("secret"));
  EXPECT_EQ(call("list_webhook_deliveries", R"({"webhookId": "", "limit": 0})").first->wait().second, nlohmann::json::array());
  // The test delivery answers with its kind; without a client that is an error with its text.
  EXPECT_EQ(call("test_webhook", nlohmann::json{{"id", id}}.dump()).first->wait().second,
            (nlohmann::json{{"kind", "error"}, {"statusCode", nullptr}, {"message", "no client in this test"}}));
  auto [unknown_ok, unknown] = call("test_webhook", R"({"id": "no-such"})").first->wait();
  EXPECT_FALSE(unknown_ok);
  EXPECT_EQ(unknown, "Webhook not found");
  auto [refused_ok, refused] = call("save_webhook", R"({"input": {"name": "billing", "url": "https://hooks.example.com/t",
      "events": ["project_created"], "isActive": true, "retryAttempts": 3, "timeoutMs": 30000}})").first->wait();
  EXPECT_FALSE(refused_ok);
  EXPECT_EQ(refused, "A webhook with this name already exists");
  EXPECT_EQ(call("delete_webhook", nlohmann::json{{"id", id}}.dump()).first->wait().second, nullptr);
  EXPECT_EQ(call("delete_webhook", nlohmann::json{{"id", id}}.dump()).first->wait().second, "Webhook not found");
}

TEST_F(DispatchTest, ATestDeliveryWaitsForItsReceiverWithoutHoldingARuntimeThread) {
  tavo_testing::HttpsRecorder recorder;
  recorder.configure({{"/hold", {{"hold", true}}}});
  services::webhooks_ipc::DeliveryTestSeam seam{std::string(tavo_testing::kRecorderHost) + "=127.0.0.1",
                                                recorder.ca_file().string()};
  auto tasks = std::make_shared<services::webhooks_ipc::RuntimeTasks>(runtime);
  webhooks->engine = tavo_webhooks::WebhookService::create(
      std::make_shared<services::webhooks_ipc::AppWebhookStore>(store(),
                                                                tavo_storage::StoreLocation{paths.store_file(), {}}),
      std::make_shared<services::webhooks_ipc::AppWebhookSecretStore>(secrets::Secrets::in_memory()), nullptr,
      services::webhooks_ipc::webhook_client(seam, tasks));
  const auto saved = call("save_webhook", nlohmann::json{{"input", {{"name", "Held"}, {"url", recorder.url("/hold")},
      {"events", {"project_created"}}, {"isActive", true}, {"retryAttempts", 3}, {"timeoutMs", 2000}}}}.dump()).first->wait();
  ASSERT_TRUE(saved.first) << saved.second;
  // More tests than the runtime has threads, each waiting for a receiver that never answers.
  std::vector<std::shared_ptr<RecordingReply>> tests;
  for (int i = 0; i < 4; ++i) tests.push_back(call("test_webhook", nlohmann::json{{"id", saved.second}}.dump()).first);
  ASSERT_TRUE(tavo_testing::wait_until([&] { return recorder.logged("request").size() == 4; }));
  std::atomic<bool> ran = false;
  runtime->spawn([&] { ran = true; });
  EXPECT_TRUE(tavo_testing::wait_until([&] { return ran.load(); }, std::chrono::seconds(1))) << "a thread is free";
  for (const auto& test : tests) EXPECT_FALSE(test->answered());
  for (const auto& test : tests) {
    EXPECT_EQ(test->wait().second,
              (nlohmann::json{{"kind", "error"}, {"statusCode", nullptr}, {"message", "The request timed out."}}));
  }
}

}  // namespace
}  // namespace tavo_app::testing
