#include "tavo_shell/plugins/single_instance.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "tavo_testing/temp_dir.hpp"

namespace tavo_shell::single_instance {
namespace {

// Accepts on the listener until a handover arrives or the deadline passes.
std::optional<Handover> accept_within(Listener& listener, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto handover = listener.accept_one()) return handover;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

TEST(SingleInstance, TheFirstStartListensAndASecondHandsOverItsArgumentsAndFolder) {
  tavo_testing::TempDir dir;
  const auto endpoint = Endpoint::in(dir.path(), "app.test");
  auto first = claim(endpoint, Handover{{"/bin/app"}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->listener);
  EXPECT_FALSE(first->handed_over);

  // The second start is another process, as in real use; its exit code says whether the
  // first took the handover. Arguments are bytes: an empty one and a non-UTF-8 one travel too.
  const pid_t child = ::fork();
  if (child == 0) {
    auto second = claim(endpoint, Handover{{"/bin/app", "--toggle", "", "tavo://x\xff"}, "/work/here"});
    ::_exit(second && second->handed_over && !second->listener ? 0 : 1);
  }
  auto handover = accept_within(*first->listener, std::chrono::seconds(10));
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(handover);
  EXPECT_EQ(handover->working_dir, "/work/here");
  EXPECT_EQ(handover->args, (std::vector<std::string>{"/bin/app", "--toggle", "", "tavo://x\xff"}));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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

TEST(SingleInstance, AMalformedOrOversizedMessageIsRefused) {
  tavo_testing::TempDir dir;
  const auto endpoint = Endpoint::in(dir.path(), "app.test");
  auto first = claim(endpoint, Handover{{"/bin/app"}, "/"});
  ASSERT_TRUE(first && first->listener);
  for (const std::string& message : {std::string("\x05\x00\x00\x00" "abcde", 9),        // no final NUL
                                    std::string("\xff\xff\xff\x7f" "x", 5)}) {        // far too large
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, endpoint.socket_file.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(fd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
    ::shutdown(fd, SHUT_WR);
    EXPECT_FALSE(accept_within(*first->listener, std::chrono::milliseconds(500)));
    ::close(fd);
  }
}

}  // namespace
}  // namespace tavo_shell::single_instance
