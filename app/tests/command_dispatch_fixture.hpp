#pragma once
// Commands called through the dispatcher as the shell calls them, over the state fixture's real
// store. Snapshot requests are built where they are made (no publisher thread), so a test reads
// from the data revision how many data changes a call announced; a fixture that needs another
// publisher, or none, says so in start_publisher().

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "state_fixture.hpp"
#include "tavo_app/commands/dispatch.hpp"
#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"

namespace tavo_app::testing {

// The first answer of a call, waited for with a deadline, read as `Json` (ordered_json keeps the
// key order as sent). Counts every answer, so a test can tell that a call was answered once.
template <class Json = nlohmann::ordered_json>
class AwaitedReply final : public tavo_shell::Reply {
 public:
  void resolve(std::string value) override { settle(true, std::move(value)); }
  void reject_json(std::string value) override { settle(false, std::move(value)); }
  bool answered() const override {
    std::lock_guard lock(mutex_);
    return answered_;
  }
  // True and the JSON for a resolve, false and the JSON for a rejection.
  std::pair<bool, Json> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return answered_; });
    EXPECT_TRUE(answered_);
    return {resolved_, Json::parse(value_, nullptr, false)};
  }
  // The first answer as it was sent.
  std::string text() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  int answers() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // The place of the first answer among all replies' answers in this process.
  int place() const {
    std::lock_guard lock(mutex_);
    return place_;
  }

 private:
  void settle(bool resolved, std::string value) {
    {
      std::lock_guard lock(mutex_);
      ++count_;
      if (answered_) return;
      answered_ = true;
      place_ = ++answers_so_far;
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
  int place_ = 0;
  std::string value_;
  static inline std::atomic<int> answers_so_far{0};
};

class StateShell final : public shell::ShellControl {
 public:
  std::shared_ptr<state::AppState> registered_state() const override { return state; }
  std::shared_ptr<surface::Surface> surface() const override { return nullptr; }
  void request_exit(int) override {}
  std::shared_ptr<state::AppState> state;
};

// Launch at login on a system that accepts every switch; the other effects do nothing.
class AcceptingSettingsEffects final : public orchestrator::settings::SettingsEffects {
 public:
  bool set_autostart(bool requested) override { return requested; }
};

// `Json` is how answers are read; `Shell` is the shell the commands see (it has a `state` slot).
template <class Json, class Shell>
class CommandDispatchWith : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    shell->state = state;
    env = commands::CommandEnv{shell, runtime, nullptr, std::make_shared<AcceptingSettingsEffects>()};
    start_publisher();
  }

  virtual void start_publisher() {
    state::AppState::start_publisher(state, [](std::string, std::function<void()>) {
      return tavo_core::Result<tavo_core::NamedThread, std::string>(tavo_core::err(std::string("no publisher in this test")));
    });
  }

  // Dispatches `args` (JSON text) as sent from `window`; the reply, answered or not yet.
  std::shared_ptr<AwaitedReply<Json>> send(const std::string& name, const std::string& args,
                                           const std::string& window = "main") {
    auto reply = std::make_shared<AwaitedReply<Json>>();
    commands::InvokeDispatcher dispatcher(env);
    dispatcher.dispatch(tavo_shell::Invocation{name, args, tavo_shell::CallSource{window, window, "", true}}, reply);
    return reply;
  }
  std::pair<bool, Json> call(const std::string& name, const nlohmann::json& args = nlohmann::json::object(),
                             const std::string& window = "main") {
    auto reply = send(name, args.dump(), window);
    auto answer = reply->wait();
    last_text = reply->text();
    return answer;
  }
  // The answer of a call that must succeed.
  Json ok(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    auto [resolved, value] = call(name, args);
    EXPECT_TRUE(resolved) << name << " " << args << ": " << value;
    return value;
  }
  // The text of a call that must fail.
  std::string refused(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    auto [resolved, value] = call(name, args);
    EXPECT_FALSE(resolved) << name << " " << args << ": " << value;
    return value.is_string() ? value.template get<std::string>() : value.dump();
  }

  std::shared_ptr<Shell> shell = std::make_shared<Shell>();
  std::shared_ptr<runtime::Runtime> runtime = std::make_shared<runtime::Runtime>();
  commands::CommandEnv env;
  std::string last_text;  // the last call's answer as it was sent
};

using CommandDispatch = CommandDispatchWith<nlohmann::ordered_json, StateShell>;

}  // namespace tavo_app::testing
