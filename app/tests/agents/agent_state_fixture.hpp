#pragma once
// The application state of the agent tests: a real store with a runtime for the timer work the
// host hands to the blocking pool, the test clock at 10:00 UTC on 5 March 2026.

#include "state_fixture.hpp"

namespace tavo_app::testing {

class AgentStateFixture : public StateFixture {
 protected:
  void SetUp() override {
    runtime = std::make_shared<runtime::Runtime>();
    StateFixture::SetUp();
    clock->set(utc(2026, 3, 5, 10, 0));
  }
  // What holds the state goes first, then the state, then the runtime it works on.
  void TearDown() override {
    drop_holders();
    state.reset();
    runtime.reset();
  }
  virtual void drop_holders() {}
};

}  // namespace tavo_app::testing
