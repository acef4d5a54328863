#include "tavo_shell/plugins/single_instance.hpp"

#include <glib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "tavo_testing/temp_dir.hpp"

namespace tavo_shell::single_instance {
namespace {

using namespace std::chrono_literals;

// A server on a main loop of its own thread, as the first instance runs it; the handovers it
// receives are kept for the test.
class ServedListener {
 public:
  ServedListener(std::unique_ptr<Listener> listener, std::chrono::milliseconds limit) {
    std::promise<void> started;
    auto ready = started.get_future();
    thread_ = std::thread([this, &listener, limit, &started] {
      GMainContext* context = g_main_context_new();
      g_main_context_push_thread_default(context);
      loop_ = g_main_loop_new(context, FALSE);
      {
        Server server(std::move(listener), [this](const Handover& h) {
          std::lock_guard lock(mutex_);
          received_.push_back(h);
          changed_.notify_all();
        }, limit);
        started.set_value();
        g_main_loop_run(loop_);
      }
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    });
    ready.wait();
  }
  ~ServedListener() {
    g_main_loop_quit(loop_);
    thread_.join();
  }

  std::optional<Handover> wait_for(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return received_.size() >= count; })) return std::nullopt;
    return received_[count - 1];
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return received_.size();
  }

 private:
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Handover> received_;
};

int connect_to(const Endpoint& endpoint) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, endpoint.socket_file.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What the first instance sent back before it closed the connection, waited for with a
// deadline (the first instance closes every connection in the end).
std::optional<std::string> answer_until_closed(int fd, std::chrono::seconds limit) {
  timeval tv{static_cast<time_t>(limit.count()), 0};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return std::nullopt;
  std::string answer;
  char buffer[64];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) return answer;
    if (n < 0) return std::nullopt;  // not closed within the limit
    answer.append(buffer, static_cast<std::size_t>(n));
  }
}

// A second start in another process, as in real use; its exit code says whether the first
// took the handover.
pid_t second_start(const Endpoint& endpoint, Handover handover) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto second = claim(endpoint, handover);
    ::_exit(second && second->handed_over && !second->listener ? 0 : 1);
  }
  return child;
}

bool exited_with_zero(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SingleInstance, TheFirstStartListensAndASecondHandsOverItsArgumentsAndFolder) {
  tavo_testing::TempDir dir;
  const auto endpoint = Endpoint::in(dir.path(), "app.test");
  auto first = claim(endpoint, Handover{{"/bin/app"}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->listener);
  EXPECT_FALSE(first->handed_over);
  ServedListener served(std::move(first->listener), 2000ms);

  // Arguments are bytes: an empty one and a non-UTF-8 one travel too.
  const pid_t child = second_start(endpoint, Handover{{"/bin/app", "--toggle", "", "tavo://x\xff"}, "/work/here"});
  auto handover = served.wait_for(1, 10s);
  EXPECT_TRUE(exited_with_zero(child));
  ASSERT_TRUE(handover);
  EXPECT_EQ(handover->working_dir, "/work/here");
  EXPECT_EQ(handover->args, (std::vector<std::string>{"/bin/app", "--toggle", "", "tavo://x\xff"}));
}

TEST(SingleInstance, ASilentOrSlowSecondStartDoesNotHoldTheListener) {
  tavo_testing::TempDir dir;
  const auto endpoint = Endpoint::in(dir.path(), "app.test");
  auto first = claim(endpoint, Handover{{"/bin/app"}, "/"});
  ASSERT_TRUE(first && first->listener);
  ServedListener served(std::move(first->listener), 1500ms);

  // One peer says nothing, another sends half a header and stops.
  const int silent = connect_to(endpoint);
  const int stalled = connect_to(endpoint);
  ASSERT_GE(silent, 0);
  ASSERT_GE(stalled, 0);
  ASSERT_EQ(::send(stalled, "\x10\x00", 2, MSG_NOSIGNAL), 2);

  // A real second start meanwhile is served at once.
  const pid_t child = second_start(endpoint, Handover{{"/bin/app", "--toggle"}, "/"});
  auto handover = served.wait_for(1, 10s);
  ASSERT_TRUE(handover);
  EXPECT_EQ(handover->args, (std::vector<std::string>{"/bin/app", "--toggle"}));
  EXPECT_TRUE(exited_with_zero(child));

  // The two are dropped when their time is up, unanswered.
  EXPECT_EQ(answer_until_closed(silent, 10s), "");
  EXPECT_EQ(answer_until_closed(stalled, 10s), "");
  ::close(silent);
  ::close(stalled);
  EXPECT_EQ(served.count(), 1u);
}

TEST(SingleInstance, AHandoverArrivingInPiecesIsReadWhole) {
  tavo_testing::TempDir dir;
  const auto endpoint = Endpoint::in(dir.path(), "app.test");
  auto first = claim(endpoint, Handover{{"/bin/app"}, "/"});
  ASSERT_TRUE(first && first->listener);
  ServedListener served(std::move(first->listener), 5000ms);
  const std::string body("/w\0/bin/app\0--new-entry\0", 24);
  const std::string message = std::string("\x18\x00\x00\x00", 4) + body;
  const int fd = connect_to(endpoint);
  ASSERT_GE(fd, 0);
  for (char c : message) {
    ASSERT_EQ(::send(fd, &c, 1, MSG_NOSIGNAL), 1);
    // Each byte gets its own read on the server side when the server is quicker than the test.
    std::this_thread::yield();
  }
  EXPECT_EQ(answer_until_closed(fd, 10s), "A");
  ::close(fd);
  auto handover = served.wait_for(1, 10s);
  ASSERT_TRUE(handover);
  EXPECT_EQ(handover->working_dir, "/w");
  EXPECT_EQ(handover->args, (std::vector<std::string>{"/bin/app", "--new-entry"}));
}

TEST(SingleInstance, TheReaderTakesAnySplitAndRefusesWhatIsNoHandover) {
  const std::string whole = std::string("\x08\x00\x00\x00", 4) + std::string("/\0/b\0-x\0", 8);
  for (std::size_t split = 0; split <= whole.size(); ++split) {
    HandoverReader reader;
    auto step = reader.feed(std::string_view(whole).substr(0, split));
    if (split < whole.size()) {
      EXPECT_EQ(step, HandoverReader::Step::more) << split;
      step = reader.feed(std::string_view(whole).substr(split));
    }
    ASSERT_EQ(step, HandoverReader::Step::done) << split;
    EXPECT_EQ(reader.handover().working_dir, "/");
    EXPECT_EQ(reader.handover().args, (std::vector<std::string>{"/b", "-x"}));
  }
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case refused[] = {
      {"no final NUL", std::string("\x05\x00\x00\x00" "abcde", 9)},
      {"far too large", std::string("\xff\xff\xff\x7f" "x", 5)},
      {"empty", std::string("\x00\x00\x00\x00", 4)},
      {"bytes after the message", whole + "x"},
  };
  for (const auto& c : refused) EXPECT_EQ(HandoverReader().feed(c.bytes), HandoverReader::Step::refused) << c.name;
}

TEST(SingleInstance, AMalformedMessageIsRefusedWithoutAnAnswer) {
  tavo_testing::TempDir dir;
  const auto endpoint = Endpoint::in(dir.path(), "app.test");
  auto first = claim(endpoint, Handover{{"/bin/app"}, "/"});
  ASSERT_TRUE(first && first->listener);
  ServedListener served(std::move(first->listener), 5000ms);
  for (const std::string& message : {std::string("\x05\x00\x00\x00" "abcde", 9), std::string("\xff\xff\xff\x7f" "x", 5)}) {
    const int fd = connect_to(endpoint);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(answer_until_closed(fd, 10s), "");
    ::close(fd);
  }
  EXPECT_EQ(served.count(), 0u);
}

TEST(SingleInstance, AStaleSocketFileDoesNotStopTheNextFirstStart) {
  tavo_testing::TempDir dir;
  const auto endpoint = Endpoint::in(dir.path(), "app.test");
  std::ofstream(endpoint.socket_file) << "left over";
  auto first = claim(endpoint, Handover{{"/bin/app"}, "/"});
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->listener);
}

TEST(SingleInstance, ClosingTheFirstReleasesTheLockAndRemovesTheSocket) {
  tavo_testing::TempDir dir;
  const auto endpoint = Endpoint::in(dir.path(), "app.test");
  {
    auto first = claim(endpoint, Handover{{"/bin/app"}, "/"});
    ASSERT_TRUE(first && first->listener);
    EXPECT_TRUE(std::filesystem::exists(endpoint.socket_file));
  }
  EXPECT_FALSE(std::filesystem::exists(endpoint.socket_file));
  auto again = claim(endpoint, Handover{{"/bin/app"}, "/"});
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->listener);
}

}  // namespace
}  // namespace tavo_shell::single_instance
