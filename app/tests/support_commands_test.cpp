// The feedback and what's-new commands through the dispatcher on a real state: the report's
// checks and JSON, the media cache answered as bytes, and requests to the built-in addresses
// going through the test seam, which here refuses them before any connection.

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "command_dispatch_fixture.hpp"
#include "tavo_app/commands/feedback.hpp"
#include "tavo_app/services/support_requests.hpp"
#include "tavo_shell/automation.hpp"
#include "tavo_testing/wait_until.hpp"
#include "zarvo_support/net/url.hpp"

namespace tavo_app::testing {
namespace {

// The host of a built-in address, which the seam names as not public.
std::string refused_host(std::string_view address) {
  return zarvo_support::net::ParsedUrl::parse(address).value().host() + "=~127.0.0.3";
}

class SupportCommands : public CommandDispatch {
 protected:
  void SetUp() override {
    CommandDispatch::SetUp();
    if (!tavo_shell::build_allows_automation()) GTEST_SKIP() << "the seam needs an automation build";
    state::LoadOptions options;
    options.providers.automation = true;
    state = load(std::move(options));
    ASSERT_TRUE(state);
    shell->state = state;
  }

  ScopedEnv destinations{"TAVO_TEST_DESTINATIONS", refused_host(services::support::feedback_service()) + ";" +
                                                       refused_host(services::support::whats_new_base())};
};

TEST_F(SupportCommands, FeedbackIsCheckedThenPosted) {
  const auto report = [](std::string kind, std::string message) {
    return nlohmann::json{{"kind", kind}, {"message", message}, {"email", "  "}, {"system", nullptr}, {"includeLogs", false}};
  };
  EXPECT_EQ(refused("send_feedback", report("Bug", "hello")), "unknown feedback kind: Bug");
  EXPECT_EQ(refused("send_feedback", report("bug ", "hello")), "unknown feedback kind: bug ");
  EXPECT_EQ(refused("send_feedback", report("idea", " \n\t ")), "feedback message is empty");
  EXPECT_EQ(refused("send_feedback", report("other", "  hello  ")),
            "feedback not sent: error trying to connect: webhook destination is not public");
}

TEST(FeedbackBody, MembersStandInTheirOrderAndAbsentOnesAreLeftOut) {
  auto request = commands::feedback::validate_feedback("bug", "  hello \"you\"  ", std::string("  me@example.com "),
                                                       std::string("   "), std::string("===== tavo.log =====\nline"));
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(commands::feedback::feedback_body(*request),
            R"({"app":"tavo","version":")" + request->app_version +
                R"(","kind":"bug","message":"hello \"you\"","email":"me@example.com","logs":"===== tavo.log =====\nline"})");
  auto bare = commands::feedback::validate_feedback("idea", "x", std::nullopt, std::nullopt, std::string());
  ASSERT_TRUE(bare);
  EXPECT_EQ(commands::feedback::feedback_body(*bare),
            R"({"app":"tavo","version":")" + bare->app_version + R"(","kind":"idea","message":"x"})");
}

TEST_F(SupportCommands, MediaComeFromTheCacheAsBytesOrAreRequested) {
  const auto folder = paths.cache_dir() / "whatsnew" / "tavo" / "1.4.0";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "hero.png", std::ios::binary) << std::string("\x00\x7f\xff", 3);
  EXPECT_EQ(ok("whats_new_media", {{"version", "1.4.0"}, {"file", "hero.png"}}), nlohmann::ordered_json({0, 127, 255}));
  EXPECT_EQ(last_text, "[0,127,255]");
  EXPECT_EQ(refused("whats_new_media", {{"version", "1.4.0"}, {"file", "hero.svg"}}), "invalid media name tavo/1.4.0/hero.svg");
  EXPECT_EQ(refused("whats_new_media", {{"version", "1.4.0"}, {"file", "other.png"}}),
            "media request failed: error trying to connect: webhook destination is not public");
  EXPECT_TRUE(std::filesystem::exists(folder / "hero.png")) << "a failed request prunes nothing";
}

// Every thread of the runtime's blocking pool, held until the hold is let go (at the latest when
// it is dropped). The tasks share the hold's state, so one that starts late finds it let go.
class HeldPool {
 public:
  explicit HeldPool(runtime::Runtime& runtime) : state_(std::make_shared<State>()) {
    for (std::size_t i = 0; i < kThreads; ++i) {
      runtime.spawn_blocking_then(
          [state = state_] {
            std::unique_lock lock(state->mutex);
            ++state->holding;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
          },
          [](auto&&) {});
    }
    std::unique_lock lock(state_->mutex);
    held_ = state_->changed.wait_for(lock, std::chrono::seconds(10), [this] { return state_->holding == kThreads; });
  }
  ~HeldPool() { release(); }
  HeldPool(const HeldPool&) = delete;
  HeldPool& operator=(const HeldPool&) = delete;

  // Whether every thread was held by the deadline.
  bool held() const { return held_; }

  void release() {
    {
      std::lock_guard lock(state_->mutex);
      state_->released = true;
    }
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t holding = 0;
    bool released = false;
  };
  static constexpr std::size_t kThreads = runtime::Runtime::Options{}.blocking_threads;
  std::shared_ptr<State> state_;
  bool held_ = false;
};

// More requests than the runtime has async threads, each waiting for its name lookup on the
// blocking pool the test holds: an async thread stays free meanwhile, and every request answers
// once the pool is let go.
TEST_F(SupportCommands, RequestsWaitWithoutHoldingARuntimeThread) {
  HeldPool pool(*runtime);
  ASSERT_TRUE(pool.held()) << "a blocking thread stayed busy";
  const nlohmann::json report = {{"kind", "idea"}, {"message", "hello"}, {"email", nullptr}, {"system", nullptr},
                                 {"includeLogs", false}};
  const nlohmann::json media = {{"version", "1.4.0"}, {"file", "new.png"}};
  std::vector<std::shared_ptr<AwaitedReply<>>> feedback;
  std::vector<std::shared_ptr<AwaitedReply<>>> pictures;
  for (int i = 0; i < 3; ++i) {
    feedback.push_back(send("send_feedback", report.dump()));
    pictures.push_back(send("whats_new_media", media.dump()));
  }
  // Shared with the task, which may run after the test when no thread was free.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  runtime->spawn([ran] { *ran = true; });
  EXPECT_TRUE(tavo_testing::wait_until([&] { return ran->load(); }, std::chrono::seconds(2))) << "an async thread is free";
  for (const auto& reply : feedback) EXPECT_FALSE(reply->answered());
  for (const auto& reply : pictures) EXPECT_FALSE(reply->answered());
  pool.release();
  for (const auto& reply : feedback) {
    EXPECT_EQ(reply->wait(), std::make_pair(false, nlohmann::ordered_json(
                                                       "feedback not sent: error trying to connect: webhook destination is not public")));
  }
  for (const auto& reply : pictures) {
    EXPECT_EQ(reply->wait(), std::make_pair(false, nlohmann::ordered_json(
                                                       "media request failed: error trying to connect: webhook destination is not public")));
  }
}

}  // namespace
}  // namespace tavo_app::testing
