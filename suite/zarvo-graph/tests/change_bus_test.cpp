#include "zarvo_graph/change_bus.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <fstream>
#include <condition_variable>
#include <future>
#include <mutex>

#include "change_bus_runner.hpp"
#include "random_id.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/wait_until.hpp"
#include "test_support.hpp"

namespace zarvo_graph::change_bus {
namespace {

using namespace std::chrono_literals;
using tavo_core::log::Level;

std::optional<std::string> file_text(const std::filesystem::path& path) {
  return detail::read_counter_text(path);
}

void put_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool only_counter_files(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "graph.changed" && name != "changebus.oslock") return false;
  }
  return true;
}

// The handler's runs, counted; a test waits on them with a deadline instead of sleeping.
class Counter {
 public:
  std::function<void()> handler() {
    return [this] { add(); };
  }
  void add() {
    {
      std::lock_guard lock(mutex_);
      ++calls_;
    }
    changed_.notify_all();
  }
  int calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // True as soon as the condition on the count of runs (or on what the handler recorded
  // before it counted) holds; false when it still does not at the deadline.
  template <class Pred>
  bool wait_until(Pred pred, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return pred(calls_); });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
};

TEST(ChangeBusCounter, PostsRaiseTheCounterWhateverItHeldBefore) {
  struct Case {
    std::optional<std::string> before;
    std::string after;
  };
  const Case cases[] = {
      {std::nullopt, "1\n"}, {"41\r\n", "42\n"},  {"  41  ", "42\n"}, {"+7", "8\n"},  {"abc", "1\n"},
      {"-5", "1\n"},         {"", "1\n"},         {"\xff", "1\n"},    {"4 2", "1\n"}, {"\u00a012\u3000", "13\n"},
      {"18446744073709551616", "1\n"},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    const ChangeBus bus(dir.path());
    EXPECT_EQ(bus.counter_path(), dir.path() / "graph.changed");
    if (c.before) put_file(bus.counter_path(), *c.before);
    ASSERT_TRUE(bus.post());
    EXPECT_EQ(file_text(bus.counter_path()), c.after) << c.before.value_or("(none)");
    EXPECT_TRUE(only_counter_files(dir.path()));
  }
}

TEST(ChangeBusCounter, CreatesAMissingContainerFolder) {
  testing::TempDir dir;
  const ChangeBus bus(dir.path() / "a" / "b");
  ASSERT_TRUE(bus.increment_under_lock(1s));
  EXPECT_EQ(bus.read_counter(), 1u);
  ASSERT_TRUE(bus.write_counter(41));
  EXPECT_EQ(file_text(bus.counter_path()), "41\n");
}

TEST(ChangeBusCounter, PostsWithoutTheLockWhileAnotherProcessHoldsIt) {
  testing::TempDir dir;
  const ChangeBus bus(dir.path());
  put_file(bus.counter_path(), "100\n");
  testing::LockHolderProcess holder(dir.path() / "changebus.oslock", 60s);

  const auto refused = bus.increment_under_lock(100ms);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), GraphError::lock_timeout("changebus.oslock"));
  EXPECT_EQ(bus.read_counter(), 100u);

  ASSERT_TRUE(bus.post());
  const auto value = bus.read_counter();
  ASSERT_TRUE(value);
  EXPECT_GE(*value, 101u);
  EXPECT_LE(*value, 356u);
}

TEST(ChangeBusCounter, AFailedDirectWriteIsLoggedAndNotReturned) {
  testing::TempDir dir;
  const ChangeBus bus(dir.path());
  std::filesystem::create_directory(bus.counter_path());  // neither rename nor write can replace it
  tavo_core::log::Capture capture;
  EXPECT_TRUE(bus.write_counter(5));
  EXPECT_TRUE(capture.contains(Level::warn, "zarvo_graph::change_bus", "ChangeBus: could not post change: Is a directory"));
  EXPECT_TRUE(only_counter_files(dir.path()));
}

// The counter's temporary name and its five renames 10 ms apart, seen through the writer's
// rename call; a folder at the counter makes every rename fail.
std::mutex g_renames_mutex;
std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> g_renames;
int recording_rename(const char* from, const char* to) {
  {
    std::lock_guard lock(g_renames_mutex);
    g_renames.emplace_back(std::filesystem::path(from).filename().string(), std::chrono::steady_clock::now());
  }
  return ::rename(from, to);
}

bool is_counter_temporary_of_this_process(const std::string& name) {
  const std::string prefix = ".graph.changed." + std::to_string(::getpid()) + ".";
  if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return false;
  const std::string uuid = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  if (uuid.size() != 36 || uuid[14] != '4') return false;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen != (uuid[i] == '-')) return false;
    if (!hyphen && std::string_view("0123456789abcdef").find(uuid[i]) == std::string_view::npos) return false;
  }
  return true;
}

TEST(ChangeBusCounter, AFolderAtTheCounterGetsFiveRenamesTenMillisecondsApart) {
  testing::TempDir dir;
  const ChangeBus bus(dir.path());
  std::filesystem::create_directory(bus.counter_path());
  std::filesystem::create_directory(bus.counter_path() / "inside");
  {
    std::lock_guard lock(g_renames_mutex);
    g_renames.clear();
  }
  const auto previous = tavo_core::file_io::set_writer_calls({&recording_rename, &::fsync});
  tavo_core::log::Capture capture;
  EXPECT_TRUE(bus.write_counter(7));
  tavo_core::file_io::set_writer_calls(previous);

  ASSERT_EQ(g_renames.size(), 5u);
  for (std::size_t i = 0; i < g_renames.size(); ++i) {
    EXPECT_TRUE(is_counter_temporary_of_this_process(g_renames[i].first)) << g_renames[i].first;
    EXPECT_EQ(g_renames[i].first, g_renames[0].first) << "one temporary for all tries";
    if (i > 0) {
      EXPECT_GE(g_renames[i].second - g_renames[i - 1].second, 10ms) << "try " << i + 1;
    }
  }
  EXPECT_TRUE(capture.contains(Level::warn, "zarvo_graph::change_bus", "ChangeBus: could not post change: Is a directory"));
  EXPECT_TRUE(only_counter_files(dir.path())) << "the temporary is deleted after the fifth try";
}

// Each post of four writers at once lands: none of them waits out the bus lock and falls back to
// the unlocked step, so the counter ends exactly at the number of posts.
TEST(ChangeBusCounter, FourProcessesPostingAtOnceCountEveryPost) {
  testing::TempDir dir;
  constexpr int kProcesses = 4;
  constexpr int kPosts = 50;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      char byte = 0;
      (void)!::read(go[0], &byte, 1);  // all start together, once the parent closes its end
      const ChangeBus bus(dir.path());
      for (int post = 0; post < kPosts; ++post) (void)bus.post();
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (const pid_t child : children) {
    int status = 0;
    if (!tavo_testing::wait_until([&] { return ::waitpid(child, &status, WNOHANG) != 0; }, 60s)) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "a posting process did not end before the deadline";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(ChangeBus(dir.path()).read_counter(), std::uint64_t{kProcesses * kPosts});
  EXPECT_TRUE(only_counter_files(dir.path()));
}

// A post cut off by the end of its process leaves its temporary; the next process to post
// removes it, but not the temporary of a writer that still runs.
TEST(ChangeBusCounter, TheFirstPostRemovesTemporariesOfEndedWriters) {
  testing::TempDir dir;
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string uuid = "0f8e6d1c-2b7a-4c3e-9d5f-6a1b2c3d4e5f";
  const std::string of_ended = ".graph.changed." + std::to_string(ended) + "." + uuid + ".tmp";
  const std::string of_running = ".graph.changed." + std::to_string(::getppid()) + "." + uuid + ".tmp";
  put_file(dir.path() / of_ended, "41\n");
  put_file(dir.path() / of_running, "41\n");

  const ChangeBus bus(dir.path());
  ASSERT_TRUE(bus.post());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / of_ended));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / of_running));
  EXPECT_EQ(bus.read_counter(), 1u);
}

// Any program sharing the container can leave a folder where the counter belongs.
TEST(ChangeBusCounter, AFolderAtTheCounterGivesNoValueAndEndsNothing) {
  testing::TempDir dir;
  const ChangeBus bus(dir.path());
  std::filesystem::create_directory(bus.counter_path());
  tavo_core::log::Capture capture;
  EXPECT_EQ(bus.read_counter(), std::nullopt);
  EXPECT_EQ(file_text(bus.counter_path()), std::nullopt);
  EXPECT_TRUE(bus.post());

  Counter counter;
  auto subscription = bus.subscribe(10ms, 20ms, std::nullopt, counter.handler());
  ASSERT_TRUE(subscription.is_watching());
  std::filesystem::remove(bus.counter_path());
  ASSERT_TRUE(bus.post());
  EXPECT_TRUE(counter.wait_until([](int calls) { return calls >= 1; }));
  EXPECT_EQ(bus.read_counter(), 1u);
}

std::error_code failing_random(zarvo_graph::detail::RandomBytes&) { return std::make_error_code(std::errc::function_not_supported); }

TEST(ChangeBusCounter, AFailingRandomSourceFailsThePostAndTheProcessGoesOn) {
  testing::TempDir dir;
  const ChangeBus bus(dir.path());
  put_file(bus.counter_path(), "9\n");
  tavo_core::log::Capture capture;
  const auto previous = zarvo_graph::detail::set_random_source(&failing_random);
  std::optional<GraphStatus> held_failure;
  {
    // Without the lock the post needs a random step.
    testing::LockHolderProcess holder(dir.path() / "changebus.oslock", 60s);
    held_failure = bus.post();
  }
  const auto failed = *held_failure;
  zarvo_graph::detail::set_random_source(previous);

  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), GraphError::Kind::Io);
  EXPECT_TRUE(capture.contains(Level::error, "zarvo_graph::change_bus", "ChangeBus: could not post change: "));
  EXPECT_EQ(file_text(bus.counter_path()), "9\n");
  ASSERT_TRUE(bus.post());
  EXPECT_EQ(file_text(bus.counter_path()), "10\n");
}

TEST(ChangeBusSubscription, RunsOnceAfterAPostAndNeverWithoutOne) {
  testing::TempDir dir;
  const ChangeBus bus(dir.path());
  ASSERT_TRUE(bus.post());
  Counter counter;
  // The debounce is long next to the time two posts take, also on a slow, loaded machine, so
  // that both posts fall into one quiet period.
  constexpr auto kDebounce = 1s;
  auto subscription = bus.subscribe(10ms, kDebounce, std::nullopt, counter.handler());
  ASSERT_TRUE(subscription.is_watching());
  // The text at subscription counts as seen: no run within a good many polls.
  EXPECT_FALSE(counter.wait_until([](int calls) { return calls >= 1; }, 300ms));
  EXPECT_EQ(counter.calls(), 0);

  ASSERT_TRUE(bus.post());
  ASSERT_TRUE(bus.post());
  ASSERT_TRUE(counter.wait_until([](int calls) { return calls >= 1; }));
  EXPECT_FALSE(counter.wait_until([](int calls) { return calls >= 2; }, kDebounce + 300ms));
  EXPECT_EQ(counter.calls(), 1);
}

TEST(ChangeBusSubscription, AMissingDeletedOrRecreatedFileIsAChange) {
  testing::TempDir dir;
  const ChangeBus bus(dir.path());
  Counter counter;
  auto subscription = bus.subscribe(10ms, 30ms, std::nullopt, counter.handler());
  ASSERT_TRUE(bus.post());
  ASSERT_TRUE(counter.wait_until([](int calls) { return calls == 1; }));

  std::filesystem::remove(bus.counter_path());
  ASSERT_TRUE(counter.wait_until([](int calls) { return calls == 2; }));
  // Recreated in one step, as a writer does, so the watcher cannot see an empty file first.
  put_file(dir.path() / "next", "1\n");
  std::filesystem::rename(dir.path() / "next", bus.counter_path());
  ASSERT_TRUE(counter.wait_until([](int calls) { return calls == 3; }));
  EXPECT_FALSE(counter.wait_until([](int calls) { return calls >= 4; }, 200ms));
  EXPECT_EQ(counter.calls(), 3);
}

TEST(ChangeBusSubscription, ABurstOfPostsRunsTheHandlerOnlyNowAndThen) {
  testing::TempDir dir;
  const ChangeBus bus(dir.path());
  Counter counter;
  std::atomic<std::uint64_t> seen{0};  // the counter as the latest run found it
  // The debounce is ten times the posting gap so that a slow, loaded machine does not see
  // quiet periods inside the burst; the burst lasts twice the burst limit of five debounces.
  auto subscription = bus.subscribe(10ms, 200ms, std::nullopt, [&] {
    seen = bus.read_counter().value_or(0);
    counter.add();
  });
  constexpr int kPosts = 100;
  for (int i = 0; i < kPosts; ++i) {
    ASSERT_TRUE(bus.post());
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GE(counter.calls(), 1);  // the burst limit fires while posts keep coming
  // The last post is delivered too, whether by the burst limit or by the quiet period after it.
  ASSERT_TRUE(counter.wait_until([&](int) { return seen == std::uint64_t{kPosts}; }));
  EXPECT_FALSE(counter.wait_until([](int calls) { return calls >= kPosts / 5; }, 300ms));
  EXPECT_LT(counter.calls(), kPosts / 5);
}

TEST(ChangeBusSubscription, PeriodicRunsAndAThrowingHandlerKeepTheWatchGoing) {
  testing::TempDir dir;
  const ChangeBus bus(dir.path());
  tavo_core::log::Capture capture;
  Counter counter;
  auto subscription = bus.subscribe(10ms, 50ms, 100ms, [&] {
    counter.add();
    throw std::runtime_error("handler failure");
  });
  ASSERT_TRUE(counter.wait_until([](int calls) { return calls >= 3; }));
  EXPECT_TRUE(capture.contains(Level::error, "zarvo_graph::change_bus",
                               "ChangeBus: subscription handler panicked; the subscription keeps running"));
}

TEST(ChangeBusSubscription, DroppingEndsTheWaitAtOnceFromAnyThread) {
  testing::TempDir dir;
  const ChangeBus bus(dir.path());
  Counter counter;
  auto subscription = std::make_unique<Subscription>(bus.subscribe(1h, 1h, std::nullopt, counter.handler()));
  auto dropped = std::async(std::launch::async, [&] { subscription.reset(); });
  EXPECT_EQ(dropped.wait_for(30s), std::future_status::ready);

  Subscription never_started;
  EXPECT_FALSE(never_started.is_watching());
}

TEST(ChangeBusSubscription, ItsOwnHandlerCanDropIt) {
  testing::TempDir dir;
  const ChangeBus bus(dir.path());
  std::mutex slot_mutex;
  std::optional<Subscription> slot;
  std::promise<void> handler_returned;
  Counter counter;
  {
    std::lock_guard lock(slot_mutex);
    slot = bus.subscribe(10ms, 20ms, 30ms, [&] {
      counter.add();
      if (counter.calls() > 1) return;
      std::lock_guard inner(slot_mutex);
      slot.reset();
      handler_returned.set_value();
    });
  }
  ASSERT_EQ(handler_returned.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(counter.wait_until([](int calls) { return calls >= 2; }, 200ms));
  EXPECT_EQ(counter.calls(), 1);
}

// A subscriber in a second process learns of a post made here.
TEST(ChangeBusSubscription, WakesASecondProcess) {
  testing::TempDir dir;
  int ready[2];
  int woken[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(woken), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const ChangeBus bus(dir.path());
    std::promise<void> called;
    std::atomic<bool> first{true};
    auto subscription = bus.subscribe(10ms, 30ms, std::nullopt, [&] {
      if (first.exchange(false)) called.set_value();
    });
    (void)!::write(ready[1], "r", 1);
    const bool ok = called.get_future().wait_for(20s) == std::future_status::ready;
    if (ok) (void)!::write(woken[1], "w", 1);
    ::_exit(ok ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(woken[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const ChangeBus bus(dir.path());
  ASSERT_TRUE(bus.post());
  pollfd wait{woken[0], POLLIN, 0};
  EXPECT_EQ(::poll(&wait, 1, 30000), 1);
  EXPECT_EQ(::read(woken[0], &byte, 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
  ::close(woken[0]);
}

}  // namespace
}  // namespace zarvo_graph::change_bus
