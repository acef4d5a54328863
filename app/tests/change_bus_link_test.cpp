// The change-bus subscription: the invoiced entry ids read again on a change of the suite
// store, a snapshot with the data-changed flag when they changed, and the ids kept when the
// suite store cannot be read.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>

#include "state_fixture.hpp"
#include "tavo_app/services/invoiced_entries.hpp"
#include "tavo_app/state/change_bus_link.hpp"
#include "tavo_core/log.hpp"
#include "zarvo_graph/change_bus.hpp"

namespace tavo_app::testing {
namespace {

using Ids = std::vector<std::string>;
using Read = tavo_core::Result<Ids, std::string>;

// Answers the queued reads in turn, then repeats the last one; counts the reads.
class ScriptedReader final : public services::data::InvoicedEntryReader {
 public:
  Read load_invoiced_entry_ids(const std::filesystem::path& container) const override {
    std::lock_guard lock(mutex_);
    containers_.push_back(container);
    ++reads_;
    changed_.notify_all();
    if (!script_.empty()) {
      last_ = script_.front();
      script_.pop_front();
    }
    return last_;
  }
  void answer(Read read) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(read));
  }
  int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  bool wait_for_reads(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return reads_ >= count; });
  }
  std::filesystem::path last_container() const {
    std::lock_guard lock(mutex_);
    return containers_.back();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::deque<Read> script_;
  mutable Read last_ = Ids{};
  mutable std::vector<std::filesystem::path> containers_;
  mutable int reads_ = 0;
};

Read failed() { return tavo_core::err(std::string("database disk image is malformed")); }

class ChangeBusLink : public StateFixture {
 protected:
  std::shared_ptr<state::ChangeBusContext> context(Ids initial) {
    return std::make_shared<state::ChangeBusContext>(container(), reader, std::move(initial));
  }
  std::filesystem::path container() const { return dir.path() / "suite"; }

  // The data revision of the next snapshot the publisher emits for a plain request.
  std::uint64_t data_revision_of_next_snapshot(std::size_t already_emitted) {
    state->request_snapshot(false);
    const auto emitted = app->wait_for(already_emitted + 1);
    EXPECT_EQ(emitted.size(), already_emitted + 1);
    return emitted.back().payload.at("dataRevision").get<std::uint64_t>();
  }

  std::shared_ptr<ScriptedReader> reader = std::make_shared<ScriptedReader>();
};

TEST_F(ChangeBusLink, OnlyADifferentListCountsAsAChange) {
  auto ctx = context({"e1", "e2"});
  struct Case {
    const char* name;
    Ids read;
    bool changed;
  };
  const Case cases[] = {
      {"the same ids", {"e1", "e2"}, false},
      {"another order", {"e2", "e1"}, true},
      {"one more", {"e2", "e1", "e3"}, true},
      {"none any more", {}, true},
      {"still none", {}, false},
  };
  for (const Case& c : cases) {
    reader->answer(c.read);
    EXPECT_EQ(state::refresh_invoiced_entry_ids(*ctx), c.changed) << c.name;
    EXPECT_EQ(ctx->invoiced_entry_ids(), c.read) << c.name;
  }
}

TEST_F(ChangeBusLink, AnUnreadableSuiteStoreKeepsTheLastKnownIdsAndSaysSo) {
  tavo_core::log::Capture capture;
  auto ctx = context({"e1", "e2"});
  reader->answer(failed());
  reader->answer(Ids{"e1", "e2"});
  EXPECT_FALSE(state::refresh_invoiced_entry_ids(*ctx));
  EXPECT_EQ(ctx->invoiced_entry_ids(), (Ids{"e1", "e2"}));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::orchestrator",
                               "invoiced entries not read, keeping the last known ones: database disk image is malformed"));
  // Readable again with the same ids: no change, so the invoiced entries never looked open.
  EXPECT_FALSE(state::refresh_invoiced_entry_ids(*ctx));
  EXPECT_EQ(reader->last_container(), container());
}

TEST_F(ChangeBusLink, TheFirstReadAtServiceStartFallsBackToNoIds) {
  tavo_core::log::Capture capture;
  reader->answer(failed());
  reader->answer(Ids{"e9"});
  auto ctx = state::ChangeBusContext::load(container(), reader);
  EXPECT_TRUE(ctx->invoiced_entry_ids().empty());
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::orchestrator", "invoiced entries not read"));
  EXPECT_TRUE(state::refresh_invoiced_entry_ids(*ctx));
  EXPECT_EQ(ctx->invoiced_entry_ids(), Ids{"e9"});
}

TEST_F(ChangeBusLink, TheHandlerAsksForASnapshotWithChangedDataOnlyWhenTheIdsChanged) {
  state::AppState::start_publisher(state);
  auto ctx = context({"e1"});
  std::weak_ptr<state::AppState> weak = state;

  // Unchanged, then unreadable: a plain request is the only one, so nothing moved the revision.
  reader->answer(Ids{"e1"});
  state::change_handler(*ctx, weak);
  EXPECT_EQ(data_revision_of_next_snapshot(0), 0u);
  reader->answer(failed());
  state::change_handler(*ctx, weak);
  EXPECT_EQ(data_revision_of_next_snapshot(1), 0u);

  reader->answer(Ids{"e1", "e2"});
  state::change_handler(*ctx, weak);
  const auto emitted = app->wait_for(3);
  ASSERT_EQ(emitted.size(), 3u);
  EXPECT_EQ(emitted.back().payload.at("dataRevision"), 1);
}

TEST_F(ChangeBusLink, TheHandlerStillRefreshesOnceTheStateIsGone) {
  auto ctx = context({});
  reader->answer(Ids{"e1"});
  std::weak_ptr<state::AppState> gone;
  state::change_handler(*ctx, gone);
  EXPECT_EQ(ctx->invoiced_entry_ids(), Ids{"e1"});
}

TEST_F(ChangeBusLink, AChangePostedOnTheBusLeadsToOneSnapshotWithChangedData) {
  std::filesystem::create_directories(container());
  state::AppState::start_publisher(state);
  reader->answer(Ids{"e1"});
  auto subscription = state::connect_change_bus(context({}), state);
  ASSERT_TRUE(subscription.is_watching());

  ASSERT_TRUE(zarvo_graph::change_bus::ChangeBus(container()).post());
  ASSERT_TRUE(reader->wait_for_reads(1));
  const auto emitted = app->wait_for(1);
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].payload.at("dataRevision"), 1);
  EXPECT_EQ(reader->last_container(), container());
}

}  // namespace
}  // namespace tavo_app::testing
