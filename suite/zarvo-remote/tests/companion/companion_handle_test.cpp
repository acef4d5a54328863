#include "zarvo_remote/companion/companion_handle.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <fstream>

#include "support/companion_fakes.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/wait_until.hpp"
#include "zarvo_remote/companion/listener_start.hpp"
#include "zarvo_remote/companion/share.hpp"
#include "zarvo_remote/companion/switch.hpp"

namespace zarvo_remote::companion {
namespace {

namespace fs = std::filesystem;
using asio::ip::tcp;
using wire::AppId;

// A gated core of this application in <folder>/own over the shared <folder>/remote, its keys in
// memory.
CompanionParts parts_in(const fs::path& folder, std::function<void()> notify) {
  return CompanionParts{.companion_folder = folder / "own",
                        .shared_folder = folder / "remote",
                        .own_app = AppId::tavo,
                        .desktop_name = "Schreibtisch",
                        .key_store = std::make_shared<fakes::MemoryKeyStore>(),
                        .clock = std::make_shared<SystemClock>(),
                        .host = {},
                        .claim_gate = true,
                        .notify = std::move(notify),
                        .monotonic = {}};
}

// A listener that holds a real socket on loopback, so that its port is the system's.
class SocketListener final : public RunningListener {
 public:
  explicit SocketListener(tcp::acceptor acceptor) : acceptor_(std::move(acceptor)) {}
  std::uint16_t port() const override { return acceptor_.local_endpoint().port(); }

 private:
  tcp::acceptor acceptor_;
};

class CompanionHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Companion::open(parts_in(dir.path(), [this] { ++notified; }));
    ASSERT_TRUE(opened) << opened.error();
    companion = *opened;
  }
  void TearDown() override {
    if (handle) {
      handle->stop_supervisor();
      EXPECT_TRUE(tavo_testing::wait_until([&] { return !handle->supervisor_running(); }));
      wait(handle->stop_listener());
    }
  }
  fs::path own() const { return dir.path() / "own"; }
  fs::path shared() const { return dir.path() / "remote"; }

  std::shared_ptr<CompanionHandle> make_handle(CompanionHandle::Options options) {
    options.bind_addr = tcp::endpoint(asio::ip::address_v4::loopback(), options.bind_addr.port());
    ListenerStart start = [this](tcp::endpoint bind, bool, std::shared_ptr<desktop::CompanionSessionHandler>,
                                 SessionFinished) -> asio::awaitable<tavo_core::Result<std::unique_ptr<RunningListener>, std::string>> {
      ++starts;
      if (fail_starts) co_return tavo_core::err(std::string("no network"));
      tcp::acceptor acceptor(runtime.get_executor());
      std::error_code error;
      acceptor.open(bind.protocol(), error);
      if (!error) acceptor.bind(bind, error);
      if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
      if (error) co_return tavo_core::err(error.message());
      co_return std::unique_ptr<RunningListener>(std::make_unique<SocketListener>(std::move(acceptor)));
    };
    handle = CompanionHandle::create(companion, start, runtime.get_executor(), blocking.get_executor(), options);
    return handle;
  }
  template <class T>
  T wait(asio::awaitable<T> work) {
    return asio::co_spawn(runtime, std::move(work), asio::use_future).get();
  }
  void wait(asio::awaitable<void> work) { asio::co_spawn(runtime, std::move(work), asio::use_future).get(); }
  void offer_pairing() {
    auto offer = PairingOffer::create("Schreibtisch", AppId::tavo, SystemClock().now());
    ASSERT_TRUE(companion->start_pairing(*offer));
  }
  CompanionHandle::Options manual() {
    CompanionHandle::Options options;
    options.auto_start = false;
    return options;
  }
  std::optional<std::uint16_t> published_port() { return share::read_port(shared(), AppId::tavo); }

  tavo_testing::TempDir dir;
  asio::thread_pool runtime{2};
  asio::thread_pool blocking{2};
  std::shared_ptr<Companion> companion;
  std::shared_ptr<CompanionHandle> handle;
  std::atomic<int> notified{0};
  std::atomic<int> starts{0};
  std::atomic<bool> fail_starts{false};
};

TEST_F(CompanionHandleTest, SwitchedOffNothingStartsAndTheStatusIsEmpty) {
  auto h = make_handle(manual());
  wait(h->ensure_listener());
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(notified, 0);
  const CompanionStatus status = wait(h->status());
  EXPECT_FALSE(status.enabled);
  EXPECT_FALSE(status.listening);
  EXPECT_TRUE(status.pairings.empty());
}

TEST_F(CompanionHandleTest, AStartPublishesAndRemembersThePortOnce) {
  ASSERT_TRUE(set_enabled(shared(), true));
  offer_pairing();
  auto h = make_handle(manual());
  wait(h->ensure_listener());
  wait(h->ensure_listener());
  EXPECT_EQ(starts, 1);
  const CompanionStatus status = wait(h->status());
  ASSERT_TRUE(status.listening);
  EXPECT_EQ(published_port(), status.port);
  EXPECT_EQ(companion->local_state().port, status.port);
  EXPECT_EQ(status.pairings.size(), 1u);
  EXPECT_FALSE(status.error);
  EXPECT_FALSE(h->supervisor_running());

  wait(h->stop_listener());
  EXPECT_FALSE(published_port());
  EXPECT_FALSE(fs::exists(shared() / "apps" / "tavo.port"));
}

TEST_F(CompanionHandleTest, ARememberedPortHeldByAnotherSocketGivesWayToANewOne) {
  ASSERT_TRUE(set_enabled(shared(), true));
  offer_pairing();
  tcp::acceptor squatter(runtime.get_executor(), tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const std::uint16_t taken = squatter.local_endpoint().port();
  ASSERT_TRUE(companion->remember_port(taken));
  auto h = make_handle(manual());
  wait(h->ensure_listener());
  const CompanionStatus status = wait(h->status());
  ASSERT_TRUE(status.port);
  EXPECT_NE(*status.port, taken);
  EXPECT_EQ(companion->local_state().port, status.port);
  EXPECT_EQ(published_port(), status.port);
}

TEST_F(CompanionHandleTest, AFreeRememberedPortIsUsedWithoutRewritingTheLocalState) {
  ASSERT_TRUE(set_enabled(shared(), true));
  offer_pairing();
  std::uint16_t free_port = 0;
  {
    tcp::acceptor probe(runtime.get_executor(), tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    free_port = probe.local_endpoint().port();
  }
  ASSERT_TRUE(companion->remember_port(free_port));
  const auto written = fs::last_write_time(own() / "pairings.json");
  const std::string before = *tavo_core::file_io::read_file(own() / "pairings.json");
  auto h = make_handle(manual());
  wait(h->ensure_listener());
  EXPECT_EQ(wait(h->status()).port, free_port);
  EXPECT_EQ(*tavo_core::file_io::read_file(own() / "pairings.json"), before);
  EXPECT_EQ(fs::last_write_time(own() / "pairings.json"), written);
}

TEST_F(CompanionHandleTest, AfterTheShutdownNoListenerStartsAndThePortFileIsGone) {
  ASSERT_TRUE(set_enabled(shared(), true));
  offer_pairing();
  auto h = make_handle(CompanionHandle::Options{});
  wait(h->ensure_listener());
  const auto port = wait(h->listener_port());
  ASSERT_TRUE(port);
  EXPECT_EQ(published_port(), port);
  const int before = notified;
  wait(h->shut_down());
  EXPECT_TRUE(tavo_testing::wait_until([&] { return !h->supervisor_running(); }));
  EXPECT_FALSE(wait(h->listener_port()));
  EXPECT_FALSE(fs::exists(shared() / "apps" / "tavo.port"));
  EXPECT_GT(notified, before);
  // Neither a command's start nor the loop brings the listener back.
  wait(h->ensure_listener());
  h->start_listener();
  EXPECT_FALSE(h->supervisor_running());
  EXPECT_FALSE(wait(h->listener_port()));
  EXPECT_EQ(starts, 1);
}

TEST_F(CompanionHandleTest, AShutdownWithoutAListenerStillWithdrawsALeftOverPortFile) {
  ASSERT_TRUE(share::write_port(shared(), AppId::tavo, 40123));
  auto h = make_handle(manual());
  const int before = notified;
  wait(h->shut_down());
  EXPECT_FALSE(fs::exists(shared() / "apps" / "tavo.port"));
  EXPECT_EQ(notified, before);
}

TEST(CompanionHandleOpen, OpensWithTheStartingOptionsOrNamesWhyNot) {
  tavo_testing::TempDir dir;
  asio::thread_pool pool{1};
  const auto parts = [&] { return parts_in(dir.path(), {}); };
  auto opened = CompanionHandle::open(parts(), suite_listener_start(), pool.get_executor(), pool.get_executor());
  ASSERT_TRUE(opened) << opened.error();
  const auto& options = (*opened)->options();
  EXPECT_EQ(options.round_interval, std::chrono::seconds(5));
  EXPECT_EQ(options.bind_addr, tcp::endpoint(asio::ip::address_v4::any(), 0));
  EXPECT_TRUE(options.advertise);
  EXPECT_TRUE(options.auto_start);
  EXPECT_FALSE((*opened)->supervisor_running());

  std::ofstream(dir.path() / "own" / "pairings.json") << "[";
  auto refused = CompanionHandle::open(parts(), suite_listener_start(), pool.get_executor(), pool.get_executor());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("pairings.json: ")) << refused.error();
}

TEST_F(CompanionHandleTest, AFailedStartShowsItsTextUntilAStartWorks) {
  ASSERT_TRUE(set_enabled(shared(), true));
  offer_pairing();
  auto h = make_handle(manual());
  fail_starts = true;
  tavo_core::log::Capture capture;
  wait(h->ensure_listener());
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "zarvo_remote::companion",
                               "zarvo remote: listener failed: no network"));
  EXPECT_EQ(wait(h->status()).error, std::string(kListenerFailedText));
  EXPECT_GE(notified, 1);
  fail_starts = false;
  wait(h->ensure_listener());
  const CompanionStatus status = wait(h->status());
  EXPECT_TRUE(status.listening);
  EXPECT_FALSE(status.error);
}

TEST_F(CompanionHandleTest, TheStatusStopsAListenerThatNoPairingCanUse) {
  ASSERT_TRUE(set_enabled(shared(), true));
  auto h = make_handle(manual());
  wait(h->ensure_listener());
  EXPECT_EQ(starts, 1);
  const CompanionStatus status = wait(h->status());
  EXPECT_TRUE(status.enabled);
  EXPECT_FALSE(status.listening);
  EXPECT_FALSE(status.port);
}

TEST_F(CompanionHandleTest, TheStatusStopsTheListenerWhenSwitchedOff) {
  ASSERT_TRUE(set_enabled(shared(), true));
  offer_pairing();
  auto h = make_handle(manual());
  wait(h->ensure_listener());
  ASSERT_TRUE(set_enabled(shared(), false));
  const CompanionStatus status = wait(h->status());
  EXPECT_FALSE(status.enabled);
  EXPECT_FALSE(status.listening);
  EXPECT_EQ(status.received_this_session, 0u);
  EXPECT_FALSE(published_port());
}

TEST_F(CompanionHandleTest, TheSupervisorFollowsTheSwitch) {
  offer_pairing();
  CompanionHandle::Options options;
  options.round_interval = std::chrono::milliseconds(20);
  auto h = make_handle(options);
  h->start_listener();
  h->start_listener();
  EXPECT_TRUE(h->supervisor_running());
  ASSERT_TRUE(set_enabled(shared(), true));
  EXPECT_TRUE(tavo_testing::wait_until([&] { return published_port().has_value(); }));
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(fs::exists(shared() / "apps" / "tavo.pub"));
  ASSERT_TRUE(set_enabled(shared(), false));
  EXPECT_TRUE(tavo_testing::wait_until([&] { return !fs::exists(shared() / "apps" / "tavo.port"); }));
}

TEST_F(CompanionHandleTest, TheSuiteListenerAcceptsPhonesOnThePublishedPort) {
  ASSERT_TRUE(set_enabled(shared(), true));
  offer_pairing();
  CompanionHandle::Options options = manual();
  options.advertise = false;
  options.bind_addr = tcp::endpoint(asio::ip::address_v4::loopback(), 0);
  handle = CompanionHandle::create(companion, suite_listener_start(), runtime.get_executor(), blocking.get_executor(),
                                   options);
  wait(handle->ensure_listener());
  const auto port = published_port();
  ASSERT_TRUE(port);
  EXPECT_EQ(wait(handle->status()).port, port);
  asio::io_context phone;
  tcp::socket socket(phone);
  std::error_code error;
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), *port), error);
  EXPECT_FALSE(error) << error.message();
  wait(handle->stop_listener());
  EXPECT_FALSE(published_port());
}

}  // namespace
}  // namespace zarvo_remote::companion
