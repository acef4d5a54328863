#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "state_fixture.hpp"
#include "tavo_app/commands/dispatch.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/surface/shortcut.hpp"

namespace tavo_app::testing {
namespace {

using commands::CommandEnv;
using commands::Executor;
using commands::InvokeCall;

class RecordingReply final : public tavo_shell::Reply {
 public:
  void resolve(std::string json_value) override { settle(true, std::move(json_value)); }
  void reject_json(std::string json_value) override { settle(false, std::move(json_value)); }
  bool answered() const override {
    std::lock_guard lock(mutex_);
    return answered_;
  }
  // Waits (with a deadline) for the answer: true and the JSON for a resolve, false and the
  // JSON for a rejection.
  std::pair<bool, nlohmann::json> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return answered_; });
    EXPECT_TRUE(answered_);
    return {resolved_, nlohmann::json::parse(value_, nullptr, false)};
  }
  int answers() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  void settle(bool resolved, std::string value) {
    {
      std::lock_guard lock(mutex_);
      ++count_;
      if (answered_) return;
      answered_ = true;
      resolved_ = resolved;
      value_ = std::move(value);
    }
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool answered_ = false;
  bool resolved_ = false;
  int count_ = 0;
  std::string value_;
};

class FakeShell final : public shell::ShellControl {
 public:
  std::shared_ptr<state::AppState> registered_state() const override { return state; }
  std::shared_ptr<surface::Surface> surface() const override { return nullptr; }
  void request_exit(int code) override { exits.push_back(code); }
  std::shared_ptr<state::AppState> state;
  std::vector<int> exits;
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
  int sync = 0, async = 0, blocking = 0;
  for (const auto& entry : table) {
    EXPECT_GE(entry.name.size(), 8u) << entry.name;
    EXPECT_LE(entry.name.size(), 26u) << entry.name;
    EXPECT_NE(entry.name.size(), 24u) << entry.name;
    EXPECT_EQ(commands::find_command(entry.name), &entry);
    (entry.executor == Executor::sync ? sync : entry.executor == Executor::async_future ? async : blocking)++;
  }
  EXPECT_EQ(sync, 62);
  EXPECT_EQ(async, 30);
  EXPECT_EQ(blocking, 23);
  EXPECT_EQ(commands::find_command("quit_app")->executor, Executor::async_future);
  EXPECT_EQ(commands::find_command("start_timer")->executor, Executor::blocking);
}

TEST(CommandTable, MatchesNamesExactly) {
  for (const char* name : {"GET_SNAPSHOT", "get_snapshot ", " get_snapshot", "get-snapshot", "get_snapsho", "get",
                           "aaaaaaaaaaaaaaaaaaaaaaaa", "a_name_that_is_far_too_long_for_the_table"}) {
    EXPECT_EQ(commands::find_command(name), nullptr) << name;
  }
  EXPECT_NE(commands::find_command("get_snapshot"), nullptr);
}

class DispatchTest : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    shell->state = state;
    env = CommandEnv{shell, runtime, nullptr, nullptr};
  }

  // Dispatches through the shell's side; the reply and whether the call was answered when
  // the dispatcher returned.
  std::pair<std::shared_ptr<RecordingReply>, bool> call(const std::string& name, const std::string& args = "{}") {
    auto reply = std::make_shared<RecordingReply>();
    commands::InvokeDispatcher dispatcher(env);
    dispatcher.dispatch(tavo_shell::Invocation{name, args, tavo_shell::CallSource{"main", "main", "", true}}, reply);
    return {reply, reply->answered()};
  }

  std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
  std::shared_ptr<runtime::Runtime> runtime = std::make_shared<runtime::Runtime>();
  CommandEnv env;
};

TEST_F(DispatchTest, UnknownNamesAndCommandsWithoutHandlerAreNotFound) {
  for (const char* name : {"Get_Snapshot", "get_snapshot ", "get-snapshot", "get_catalog", "start_timer"}) {
    auto [reply, now] = call(name);
    EXPECT_TRUE(now) << name;
    auto [ok, value] = reply->wait();
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, std::string("Command ") + name + " not found");
  }
  // The shortcut command needs the shortcut of the windows.
  auto [reply, now] = call("set_toggle_shortcut", R"({"accelerator":"Ctrl+K"})");
  EXPECT_EQ(reply->wait().second, "Command set_toggle_shortcut not found");
}

TEST_F(DispatchTest, GetSnapshotIsAnsweredInTheCallWithoutMovingTheCounters) {
  auto [first, now] = call("get_snapshot");
  EXPECT_TRUE(now);
  auto [second, now2] = call("get_snapshot");
  const auto a = first->wait();
  const auto b = second->wait();
  ASSERT_TRUE(a.first);
  EXPECT_EQ(a.second, b.second);
  EXPECT_EQ(state->snapshot_seq(), 0u);
  EXPECT_EQ(state->data_revision(), 0u);
}

TEST_F(DispatchTest, SyncArgumentErrorsRejectBeforeTheDispatcherReturns) {
  const auto before = state->settings();
  auto [reply, now] = call("update_settings", R"({"patch": 5})");
  EXPECT_TRUE(now);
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

TEST_F(DispatchTest, SmallAcknowledgements) {
  state->lock()->last_error = "boom";
  EXPECT_EQ(call("clear_error").first->wait().second, nullptr);
  EXPECT_FALSE(state->lock()->last_error.has_value());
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

TEST_F(DispatchTest, WithoutARegisteredStateTheCallIsRejected) {
  shell->state = nullptr;
  auto [ok, value] = call("get_snapshot").first->wait();
  EXPECT_FALSE(ok);
  EXPECT_EQ(value, "application state is not registered for command get_snapshot");
}

}  // namespace
}  // namespace tavo_app::testing
