#include "zarvo_graph/action_worker.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "tavo_core/log.hpp"
#include "tavo_testing/wait_until.hpp"
#include "test_support.hpp"
#include "zarvo_graph/change_bus.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace zarvo_graph::action_worker {
namespace {

using namespace std::chrono_literals;
using core_store::CoreStore;
using zarvo_graph::testing::TempDir;

constexpr std::string_view kTarget = "zarvo_graph::action_worker";

// A core store opened per query, as a reader in another process would.
struct QueueView {
  std::filesystem::path container;

  std::map<std::string, std::string> states() const {
    auto db = sqlite::Connection::open(container / "core.sqlite", sqlite::Connection::Mode::read_only);
    std::map<std::string, std::string> out;
    if (!db) return out;
    db->set_busy_timeout(5000);
    auto select = db->prepare("SELECT id, state || '|' || coalesce(resultJSON, errorText, '') FROM action_queue");
    if (!select) return out;
    while (true) {
      auto row = select->step();
      if (!row || !*row) break;
      out[select->get_text(0)] = select->get_text(1);
    }
    return out;
  }
  std::string state(const std::string& id) const {
    const auto all = states();
    const auto it = all.find(id);
    return it == all.end() ? "(gone)" : it->second;
  }
};

// Registers the test's actions for Tavo and one for Ranvo.
void register_actions(const std::filesystem::path& container) {
  auto store = CoreStore::open(container);
  ASSERT_TRUE(store);
  std::vector<zarvo_graph::ActionRegistration> rows;
  for (const char* id : {"tavo.echo", "tavo.fail", "tavo.throw", "tavo.ask", "tavo.block"})
    rows.push_back({id, id, "{}", "{}", tavo_core::Instant::now(), SuiteApp::Tavo});
  rows.push_back({"ranvo.x", "x", "{}", "{}", tavo_core::Instant::now(), SuiteApp::Ranvo});
  ASSERT_TRUE(store->register_actions(1s, rows));
}

// Inserts a row the way another process of the suite queues it, stamped `age` ago.
void queue_row(CoreStore& store, const std::string& id, const std::string& action, const std::string& state,
               const std::string& params, std::chrono::seconds age = 0s) {
  const std::string ts = db::format_timestamp(*tavo_core::Instant::now().plus_seconds(-age.count()));
  auto written = store.core_write([&](sqlite::Connection& db) -> GraphStatus {
    auto insert = db.prepare(
        "INSERT INTO action_queue (id, actionId, paramsJSON, state, createdAt, updatedAt) VALUES (?1, ?2, ?3, ?4, ?5, ?5)");
    if (!insert) return tavo_core::err(GraphError(insert.error()));
    if (auto s = insert->bind(1, id).bind(2, action).bind(3, params).bind(4, state).bind(5, ts).run(); !s)
      return tavo_core::err(GraphError(s.error()));
    return tavo_core::ok;
  });
  ASSERT_TRUE(written) << written.error().message();
}

// The handler of the tests: echo returns its params, fail its error, throw escapes.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> calls;  // "action params"

  ActionHandler handler() {
    return [this](const std::string& action, const std::string& params) -> tavo_core::Result<std::string, std::string> {
      {
        std::lock_guard lock(mutex);
        calls.push_back(action + " " + params);
      }
      if (action == "tavo.fail") return tavo_core::err(std::string("kaputt"));
      if (action == "tavo.throw") throw std::runtime_error("boom");
      return "{\"echo\":" + params + "}";
    };
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

// Answers each question on a thread of its own, as a user interface would: by its params
// "yes", "no" or "drop".
struct AnsweringHook {
  std::mutex mutex;
  std::vector<std::thread> threads;
  std::vector<std::string> asked;

  ConfirmationHook hook() {
    return [this](PendingConfirmation question) {
      std::lock_guard lock(mutex);
      asked.push_back(question.id());
      threads.emplace_back([q = std::move(question)]() mutable {
        if (q.params().find("yes") != std::string::npos) q.answer(true);
        else if (q.params().find("no") != std::string::npos) q.answer(false);
        // "drop": the handle goes out of scope unanswered
      });
    };
  }
  ~AnsweringHook() {
    for (auto& t : threads) t.join();
  }
};

class ActionWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { register_actions(container()); }
  std::filesystem::path container() const { return tmp.path() / "zarvo"; }
  CoreStore core() { return std::move(CoreStore::open(container()).value()); }

  TempDir tmp;
  QueueView view{tmp.path() / "zarvo"};
  Recorder recorder;
};

// Another process queues runs while this one's worker waits on the change bus.
TEST_F(ActionWorkerTest, RunsWhatAnotherProcessQueuesAndAsksTheUserOneQuestionAtATime) {
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(go[1]);
    char c = 0;
    if (::read(go[0], &c, 1) != 1) ::_exit(2);
    auto store = CoreStore::open(tmp.path() / "zarvo");
    if (!store) ::_exit(3);
    queue_row(*store, "r1", "tavo.echo", "pending", R"({"n":1})");
    queue_row(*store, "r2", "tavo.echo", "pending-app", R"({"n":2})");
    queue_row(*store, "r3", "tavo.fail", "pending", "{}");
    queue_row(*store, "r4", "tavo.throw", "pending", "{}");
    queue_row(*store, "c1", "tavo.ask", "pending-confirm", R"({"answer":"yes"})");
    queue_row(*store, "c2", "tavo.ask", "pending-confirm", R"({"answer":"no"})");
    queue_row(*store, "c3", "tavo.ask", "pending-confirm", R"({"answer":"drop"})");
    queue_row(*store, "x1", "ranvo.x", "pending-app", "{}");
    if (::testing::Test::HasFailure()) ::_exit(4);
    ::_exit(change_bus::ChangeBus(tmp.path() / "zarvo").post() ? 0 : 5);
  }
  ::close(go[0]);

  AnsweringHook answers;
  auto worker = ActionWorker::create(container(), SuiteApp::Tavo, recorder.handler());
  worker->set_confirmation_hook(answers.hook());
  worker->start();
  EXPECT_TRUE(view.states().empty());

  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  const std::map<std::string, std::string> expected = {
      {"r1", R"(done|{"echo":{"n":1}})"},
      {"r2", R"(done|{"echo":{"n":2}})"},
      {"r3", "failed|kaputt"},
      {"r4", "failed|" + std::string(kInternalErrorText)},
      {"c1", R"(done|{"echo":{"answer":"yes"}})"},
      {"c2", "failed|" + std::string(kRefusedText)},
      {"c3", "failed|" + std::string(kRefusedText)},
      {"x1", "pending-app|"},
  };
  EXPECT_TRUE(tavo_testing::wait_until([&] { return view.states() == expected; }, 20s)) << ::testing::PrintToString(view.states());
  worker->stop();

  const auto calls = recorder.snapshot();
  EXPECT_EQ(calls, (std::vector<std::string>{R"(tavo.echo {"n":1})", R"(tavo.echo {"n":2})", "tavo.fail {}",
                                             "tavo.throw {}", R"(tavo.ask {"answer":"yes"})"}));
  std::lock_guard lock(answers.mutex);
  EXPECT_EQ(answers.asked, (std::vector<std::string>{"c1", "c2", "c3"}));
}

TEST_F(ActionWorkerTest, TheFirstPassExpiresOldRunsBeforeItClaimsAnything) {
  auto store = core();
  queue_row(store, "old", "tavo.echo", "pending", "{}", 121s);
  queue_row(store, "old-ask", "tavo.ask", "pending-confirm", "{}", 121s);
  queue_row(store, "abandoned", "tavo.echo", "running", "{}", 901s);
  queue_row(store, "ask", "tavo.ask", "pending-confirm", "{}");
  tavo_core::log::Capture capture;
  auto worker = ActionWorker::create(container(), SuiteApp::Tavo, recorder.handler());
  worker->start();
  worker->stop();
  EXPECT_EQ(view.state("old"), "failed|" + std::string(kExpiredText));
  EXPECT_EQ(view.state("old-ask"), "failed|" + std::string(kExpiredText));
  EXPECT_EQ(view.state("abandoned"), "failed|" + std::string(kAbandonedText));
  // Without a hook nobody is asked.
  EXPECT_EQ(view.state("ask"), "pending-confirm|");
  EXPECT_TRUE(recorder.snapshot().empty());
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, kTarget, "action worker: 2 queued action(s) expired unrun app=tavo"));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, kTarget, "action worker: failed 1 abandoned running action(s) app=tavo"));
}

TEST_F(ActionWorkerTest, AnswersAfterTheExpiryRunNothingButARefusalIsStillWritten) {
  auto store = core();
  queue_row(store, "yes", "tavo.ask", "pending-confirm", "{}");
  std::vector<PendingConfirmation> held;
  auto worker = ActionWorker::create(container(), SuiteApp::Tavo, recorder.handler());
  worker->set_confirmation_hook([&](PendingConfirmation q) { held.push_back(std::move(q)); });
  worker->run_pass();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(view.state("yes"), "confirming|");
  // A second question is not asked while the first is open.
  queue_row(store, "no", "tavo.ask", "pending-confirm", "{}");
  worker->run_pass();
  ASSERT_EQ(held.size(), 1u);

  const auto later = *tavo_core::Instant::now().plus_seconds(3600);
  ASSERT_EQ(*store.expire_unclaimed_actions(1s, SuiteApp::Tavo, kExpiredText, later, later), 2u);
  tavo_core::log::Capture capture;
  held[0].answer(true);
  held[0].answer(false);  // only the first answer counts
  EXPECT_EQ(view.state("yes"), "failed|" + std::string(kExpiredText));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, kTarget,
                               "action worker: tavo.ask allowed after it expired; not run app=tavo"));
  EXPECT_TRUE(recorder.snapshot().empty());

  // The answer freed the worker for the next question; refusing it overwrites the expiry text.
  ASSERT_EQ(*store.expire_unclaimed_actions(1s, SuiteApp::Tavo, kExpiredText, later, later), 0u);
  {
    auto db = store.lock_connection();
    ASSERT_TRUE((*db)->exec("UPDATE action_queue SET state = 'pending-confirm', errorText = NULL, createdAt = updatedAt WHERE id = 'no'"));
  }
  worker->run_pass();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(view.state("no"), "confirming|");
  const auto much_later = *later.plus_seconds(1);
  ASSERT_EQ(*store.expire_unclaimed_actions(1s, SuiteApp::Tavo, kExpiredText, much_later, much_later), 1u);
  held.clear();  // dropped unanswered: refused
  EXPECT_EQ(view.state("no"), "failed|" + std::string(kRefusedText));
}

TEST_F(ActionWorkerTest, AHookThatThrowsIsLoggedAndItsQuestionRefused) {
  auto store = core();
  queue_row(store, "q", "tavo.ask", "pending-confirm", "{}");
  auto worker = ActionWorker::create(container(), SuiteApp::Tavo, recorder.handler());
  worker->set_confirmation_hook([](PendingConfirmation) { throw std::runtime_error("ui gone"); });
  tavo_core::log::Capture capture;
  worker->run_pass();
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, kTarget, "action worker: confirmation hook panicked app=tavo"));
  EXPECT_EQ(view.state("q"), "failed|" + std::string(kRefusedText));
}

TEST_F(ActionWorkerTest, StopReturnsOnlyAfterTheRunningOutcomeIsStored) {
  std::mutex mutex;
  std::condition_variable cv;
  bool entered = false;
  bool release = false;
  auto worker = ActionWorker::create(container(), SuiteApp::Tavo,
                                     [&](const std::string&, const std::string&) -> tavo_core::Result<std::string, std::string> {
                                       std::unique_lock lock(mutex);
                                       entered = true;
                                       cv.notify_all();
                                       cv.wait_for(lock, 20s, [&] { return release; });
                                       return std::string("{}");
                                     });
  worker->start();
  auto store = core();
  queue_row(store, "slow", "tavo.block", "pending", "{}");
  ASSERT_TRUE(change_bus::ChangeBus(container()).post());
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return entered; }));
  }
  std::thread releaser([&] {
    std::this_thread::yield();
    std::lock_guard lock(mutex);
    release = true;
    cv.notify_all();
  });
  worker->stop();
  EXPECT_EQ(view.state("slow"), "done|{}");
  releaser.join();

  // Stopped: new runs stay queued.
  queue_row(store, "later", "tavo.echo", "pending", "{}");
  ASSERT_TRUE(change_bus::ChangeBus(container()).post());
  EXPECT_EQ(worker->run_pass(), 0u);
  EXPECT_EQ(view.state("later"), "pending|");
}

TEST_F(ActionWorkerTest, AnUnavailableCoreStoreIsLoggedOncePerCycle) {
  std::ofstream(tmp.path() / "file") << "x";
  auto worker = ActionWorker::create(tmp.path() / "file", SuiteApp::Tavo, recorder.handler());
  tavo_core::log::Capture capture;
  EXPECT_EQ(worker->run_pass(), 0u);
  int warnings = 0;
  for (const auto& record : capture.records())
    warnings += record.message.starts_with("action worker: core store unavailable: ");
  EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace zarvo_graph::action_worker
