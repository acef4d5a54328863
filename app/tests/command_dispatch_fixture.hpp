#pragma once
// Commands called through the dispatcher as the shell calls them, over the state fixture's real
// store. Snapshot requests are built where they are made (no publisher thread), so a test reads
// from the data revision how many data changes a call announced.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "state_fixture.hpp"
#include "tavo_app/commands/dispatch.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"

namespace tavo_app::testing {

// The first answer of a call, waited for with a deadline; JSON read with its key order.
class AwaitedReply final : public tavo_shell::Reply {
 public:
  void resolve(std::string value) override { settle(true, std::move(value)); }
  void reject_json(std::string value) override { settle(false, std::move(value)); }
  bool answered() const override {
    std::lock_guard lock(mutex_);
    return answered_;
  }
  // True and the JSON for a resolve, false and the JSON for a rejection.
  std::pair<bool, nlohmann::ordered_json> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return answered_; });
    EXPECT_TRUE(answered_);
    return {resolved_, nlohmann::ordered_json::parse(value_, nullptr, false)};
  }

 private:
  void settle(bool resolved, std::string value) {
    {
      std::lock_guard lock(mutex_);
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
  std::string value_;
};

class StateShell final : public shell::ShellControl {
 public:
  std::shared_ptr<state::AppState> registered_state() const override { return state; }
  std::shared_ptr<surface::Surface> surface() const override { return nullptr; }
  void request_exit(int) override {}
  std::shared_ptr<state::AppState> state;
};

class CommandDispatch : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    shell->state = state;
    env = commands::CommandEnv{shell, runtime, nullptr, nullptr};
    state::AppState::start_publisher(state, [](std::string, std::function<void()>) {
      return tavo_core::Result<std::thread, std::string>(tavo_core::err(std::string("no publisher in this test")));
    });
  }

  std::pair<bool, nlohmann::ordered_json> call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    auto reply = std::make_shared<AwaitedReply>();
    commands::InvokeDispatcher dispatcher(env);
    dispatcher.dispatch(tavo_shell::Invocation{name, args.dump(), tavo_shell::CallSource{"main", "main", "", true}},
                        reply);
    return reply->wait();
  }
  // The answer of a call that must succeed.
  nlohmann::ordered_json ok(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    auto [resolved, value] = call(name, args);
    EXPECT_TRUE(resolved) << name << " " << args << ": " << value;
    return value;
  }
  // The text of a call that must fail.
  std::string refused(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    auto [resolved, value] = call(name, args);
    EXPECT_FALSE(resolved) << name << " " << args << ": " << value;
    return value.is_string() ? value.get<std::string>() : value.dump();
  }

  std::shared_ptr<StateShell> shell = std::make_shared<StateShell>();
  std::shared_ptr<runtime::Runtime> runtime = std::make_shared<runtime::Runtime>();
  commands::CommandEnv env;
};

}  // namespace tavo_app::testing
