#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "state_fixture.hpp"
#include "tavo_app/state/snapshot_channel.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::testing {
namespace {

class Publisher : public StateFixture {
 protected:
  std::uint64_t revision(const Emitted& e) { return e.payload.at("revision").get<std::uint64_t>(); }
  std::uint64_t data_revision(const Emitted& e) { return e.payload.at("dataRevision").get<std::uint64_t>(); }
};

TEST_F(Publisher, ABurstOfRequestsBecomesOneSnapshot) {
  state::AppState::start_publisher(state);
  for (int i = 0; i < 10; ++i) state->request_snapshot(i == 4);
  auto emitted = app->wait_for(1);
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].event, "tavo://snapshot");
  EXPECT_EQ(revision(emitted[0]), 1u);
  EXPECT_EQ(data_revision(emitted[0]), 1u);

  // The next request gets revision 2: the burst produced no second snapshot.
  state->request_snapshot(false);
  emitted = app->wait_for(2);
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(revision(emitted[1]), 2u);
  EXPECT_EQ(data_revision(emitted[1]), 1u);  // a clock tick moves no data revision
}

TEST_F(Publisher, RequestsAfterAPublishedBatchFormTheNextOne) {
  state::AppState::start_publisher(state);
  state->request_snapshot(true);
  ASSERT_EQ(app->wait_for(1).size(), 1u);
  state->request_snapshot(true);
  auto emitted = app->wait_for(2);
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(revision(emitted[1]), 2u);
  EXPECT_EQ(data_revision(emitted[1]), 2u);
}

TEST_F(Publisher, RequestsBeforeTheStartArePublishedTogetherAndASecondStartIsIgnored) {
  state->request_snapshot(false);
  state->request_snapshot(true);
  state->request_snapshot(false);
  state::AppState::start_publisher(state);
  state::AppState::start_publisher(state);
  auto emitted = app->wait_for(1);
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(data_revision(emitted[0]), 1u);
  state->request_snapshot(false);
  emitted = app->wait_for(2);
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(revision(emitted[1]), 2u);
}

TEST_F(Publisher, AFailedEmitIsLoggedAndItsRevisionStaysUsed) {
  app->fail_emits = true;
  tavo_core::log::Capture capture;
  state::AppState::start_publisher(state);
  state->request_snapshot(false);
  ASSERT_EQ(app->wait_for(1).size(), 1u);
  app->fail_emits = false;
  state->request_snapshot(false);
  auto emitted = app->wait_for(2);
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(revision(emitted[1]), 2u);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::state", "emit snapshot failed: window gone"));
}

TEST_F(Publisher, WithoutAPublisherThreadEachRequestIsBuiltWhereItIsMade) {
  tavo_core::log::Capture capture;
  state->request_snapshot(false);  // queued for a publisher that never runs
  state::AppState::start_publisher(state, [](std::string, std::function<void()>) {
    return tavo_core::Result<tavo_core::NamedThread, std::string>(tavo_core::err(std::string("Resource temporarily unavailable")));
  });
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_app::state",
                               "publisher thread: Resource temporarily unavailable"));
  state->request_snapshot(false);
  auto emitted = app->emitted();  // built and emitted before the request returned
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(revision(emitted[0]), 1u);
  EXPECT_EQ(data_revision(emitted[0]), 0u);
  state->request_snapshot(true);
  emitted = app->emitted();
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(revision(emitted[1]), 2u);
  EXPECT_EQ(data_revision(emitted[1]), 1u);
}

TEST_F(Publisher, ThePublisherEndsWithTheState) {
  state::AppState::start_publisher(state);
  std::weak_ptr<state::AppState> weak = state;
  state.reset();
  EXPECT_TRUE(weak.expired());  // the publisher holds no strong reference between batches
}

TEST(SnapshotChannel, KeepsOrderWaitsWithADeadlineAndReportsTheLastSenderGone) {
  auto [sender, receiver] = state::snapshot_channel();
  auto copy = sender;
  sender.send(true);
  copy.send(false);
  EXPECT_TRUE(receiver.receive().data_changed);
  EXPECT_FALSE(receiver.receive().data_changed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
  EXPECT_EQ(receiver.receive_until(deadline).status, state::SnapshotReceiver::Status::timed_out);
  copy.send(true);
  { auto gone = std::move(sender); }
  { auto gone = std::move(copy); }
  EXPECT_EQ(receiver.receive().status, state::SnapshotReceiver::Status::received);
  EXPECT_EQ(receiver.receive().status, state::SnapshotReceiver::Status::disconnected);
}

}  // namespace
}  // namespace tavo_app::testing
