// The companion listener on 127.0.0.1 with real connections: the test phone (an independent
// Noise, test-support/programs/test_phone.py) and plain sockets from other loopback addresses.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <asio/write.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "support/fake_session_handler.hpp"
#include "support/python_peer.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/wait_until.hpp"
#include "zarvo_remote/desktop/item_inbox.hpp"
#include "zarvo_remote/hex.hpp"
#include "zarvo_remote/listener/listener.hpp"

namespace zarvo_remote::listener {
namespace {

using asio::ip::tcp;
using desktop::HandshakePairing;
using desktop::ItemInbox;
using desktop::Key;
using desktop::PairingId;
using desktop::testing_handler::FakeHandler;

Key key_of(std::uint8_t value) {
  Key key{};
  key.fill(value);
  return key;
}

// Holds every session in its first blocking step until opened.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int waiting() {
    const std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

// A plain client from a loopback address of its own choice.
struct PlainClient {
  PlainClient(asio::io_context& io, const std::string& from, std::uint16_t port) : socket(io) {
    socket.open(tcp::v4());
    socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  }
  // Whether the listener closed the connection without sending a byte.
  bool closed_without_a_byte() {
    pollfd ready{socket.native_handle(), POLLIN, 0};
    if (::poll(&ready, 1, 10'000) != 1) return false;
    std::array<char, 1> byte{};
    std::error_code error;
    const std::size_t got = socket.read_some(asio::buffer(byte), error);
    return got == 0 && (error == asio::error::eof || error == asio::error::connection_reset);
  }
  void send_bad_hello() {
    const std::array<std::uint8_t, 8> frame{0, 0, 0, 4, 'n', 'o', 'p', 'e'};
    asio::write(socket, asio::buffer(frame));
  }
  tcp::socket socket;
};

class ListenerTest : public ::testing::Test {
 protected:
  ListenerTest() : inbox(std::move(ItemInbox::open(dir.path() / "staging").value())), work(asio::make_work_guard(io)) {
    handler = std::make_shared<FakeHandler>(*inbox, blocking.get_executor());
    hook = std::make_shared<const SessionFinished>([this](const SessionOutcome& outcome) {
      const std::lock_guard lock(outcomes_mutex);
      outcomes.push_back(outcome ? std::string("report") : outcome.error().text());
    });
    for (auto& thread : threads) thread = std::thread([this] { io.run(); });
  }
  ~ListenerTest() override {
    gate.open();
    listener.reset();
    work.reset();
    io.stop();
    for (auto& thread : threads) thread.join();
    blocking.join();
  }

  // Listener::start on the runtime, its result handed back to the test's thread.
  tavo_core::Result<Listener, std::string> start_listener(const tcp::endpoint& address, bool advertise) {
    std::optional<tavo_core::Result<Listener, std::string>> started;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { started.emplace(co_await Listener::start(address, advertise, handler, hook)); },
        asio::use_future)
        .get();
    return std::move(*started);
  }
  void start(ListenerSettings settings = loopback_settings()) {
    auto started = start_listener(settings.bind_address, settings.advertise);
    ASSERT_TRUE(started) << started.error();
    listener.emplace(std::move(started).value());
  }
  std::uint16_t port() const { return listener->local_address().port(); }

  // The test phone's lines, one JSON value each.
  std::vector<nlohmann::json> phone(const Key& key, const std::string& steps, const std::string& flags = "") {
    const std::string output = python_peer::output_of(python_peer::python_script("test_phone.py") + flags + " " +
                                                      std::to_string(port()) + " " + hex_encode(key) + " " + steps);
    std::vector<nlohmann::json> lines;
    std::size_t start_at = 0;
    while (start_at < output.size()) {
      const std::size_t end = std::min(output.find('\n', start_at), output.size());
      lines.push_back(nlohmann::json::parse(output.substr(start_at, end - start_at)));
      start_at = end + 1;
    }
    return lines;
  }
  std::vector<std::string> finished() {
    const std::lock_guard lock(outcomes_mutex);
    return outcomes;
  }
  std::size_t finished_count() { return finished().size(); }
  void hold_sessions() { handler->before_keys = [this] { gate.pass(); }; }
  // Where no daemon answers: an announced start warns, announces nothing and serves.
  void starts_unannounced_and_serves() {
    const tavo_core::log::Capture log;
    start(ListenerSettings{{asio::ip::address_v4::loopback(), 0}, true});
    EXPECT_FALSE(listener->advertised_name());
    EXPECT_TRUE(log.contains(tavo_core::log::Level::warn, "zarvo_remote::listener",
                             "companion listener: local network discovery skipped: Daemon not running"));
    PlainClient client(client_io, "127.0.0.1", port());
    client.send_bad_hello();
    EXPECT_TRUE(tavo_testing::wait_until([&] { return finished_count() == 1; }));
  }
  void need_phone() {
    if (!python_peer::dissononce_present()) GTEST_SKIP() << "python3-dissononce is not installed";
  }

  tavo_testing::TempDir dir;
  std::unique_ptr<ItemInbox> inbox;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  asio::thread_pool blocking{20};
  std::array<std::thread, 2> threads;
  asio::io_context client_io;
  std::shared_ptr<FakeHandler> handler;
  std::shared_ptr<const SessionFinished> hook;
  std::mutex outcomes_mutex;
  std::vector<std::string> outcomes;
  Gate gate;
  std::optional<Listener> listener;
};

TEST_F(ListenerTest, LoopbackModeBindsPortZeroReportsThePortAndIsNotAnnounced) {
  start();
  EXPECT_EQ(listener->local_address().address(), asio::ip::address_v4::loopback());
  EXPECT_NE(port(), 0);
  EXPECT_FALSE(listener->advertised_name());
  const ListenerSettings defaults;
  EXPECT_EQ(defaults.bind_address, tcp::endpoint(asio::ip::address_v4::any(), 0));
  EXPECT_TRUE(defaults.advertise);
}

TEST_F(ListenerTest, WithoutASystemBusTheAnnouncementIsSkippedWithAWarningAndTheListenerRuns) {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir.path() / "no-bus").string()).c_str(), 1);
  starts_unannounced_and_serves();
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST_F(ListenerTest, AFailedAcceptIsLoggedAndAcceptingGoesOnAfterAPause) {
  start();
  const tavo_core::log::Capture log;
  tcp::socket client(client_io);
  client.open(tcp::v4());
  // Every descriptor number below the highest taken, and a limit just above it: the connection
  // the listener accepts finds no descriptor.
  std::vector<int> fillers;
  for (;;) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    if (fd > client.native_handle()) {
      ::close(fd);
      break;
    }
    fillers.push_back(fd);
  }
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
  rlimit tight = was;
  tight.rlim_cur = static_cast<rlim_t>(client.native_handle()) + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  client.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port()));
  const bool warned = tavo_testing::wait_until([&] {
    return log.contains(tavo_core::log::Level::warn, "zarvo_remote::listener", "companion listener accept failed: ");
  });
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &was), 0);
  for (const int fd : fillers) ::close(fd);
  ASSERT_TRUE(warned);
  const std::array<std::uint8_t, 8> bad_hello{0, 0, 0, 4, 'n', 'o', 'p', 'e'};
  asio::write(client, asio::buffer(bad_hello));
  EXPECT_TRUE(tavo_testing::wait_until([&] { return finished_count() == 1; }));
}

TEST_F(ListenerTest, ABindFailureComesBackUnchangedAndNothingRuns) {
  tcp::acceptor taken(client_io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  auto started = start_listener(taken.local_endpoint(), false);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), std::make_error_code(std::errc::address_in_use).message());
}

TEST_F(ListenerTest, TheTestPhoneDeliversAnItemInChunksAndTheHookHearsTheReport) {
  need_phone();
  start();
  handler->pairings.push_back(HandshakePairing{PairingId{}, key_of(1), handler->clock, {}, key_of(2)});
  const std::string item = "6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b";
  const auto lines = phone(key_of(2), "recv offer=" + item + ":70000 chunks recv bye");
  ASSERT_EQ(lines.size(), 5U) << nlohmann::json(lines).dump();
  EXPECT_EQ(lines[3], nlohmann::json::parse(R"({"t":"need","item_id":")" + item + R"(","from":0,"tail_len":0})"));
  EXPECT_EQ(lines[4], nlohmann::json::parse(R"({"t":"delivered","item_id":")" + item + R"(","tail_len":0})"));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return finished_count() == 1; }));
  EXPECT_EQ(finished(), std::vector<std::string>{"report"});
  EXPECT_EQ(handler->stored_bytes, std::string(70'000, 'e'));
}

TEST_F(ListenerTest, AnItemBrokenOffIsResumedFromItsLastWholeChunkInTheNextSession) {
  need_phone();
  start();
  handler->pairings.push_back(HandshakePairing{PairingId{}, key_of(1), handler->clock, {}, key_of(2)});
  const std::string item = "6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4c";
  (void)phone(key_of(2), "recv offer=" + item + ":70000 chunks=2 close");
  ASSERT_TRUE(tavo_testing::wait_until([&] { return finished_count() == 1; }));
  EXPECT_EQ(finished()[0], "connection closed");
  const auto lines = phone(key_of(2), "recv offer=" + item + ":70000 chunks recv bye");
  ASSERT_EQ(lines.size(), 5U) << nlohmann::json(lines).dump();
  EXPECT_EQ(lines[3]["from"], 2);
  EXPECT_EQ(lines[4]["t"], "delivered");
  EXPECT_EQ(handler->stored_bytes, std::string(70'000, 'e'));
}

TEST_F(ListenerTest, AnErrorEndingIsLoggedAtInfoAndHandedToTheHook) {
  need_phone();
  start();
  const tavo_core::log::Capture log;
  handler->pairings.push_back(HandshakePairing{PairingId{}, key_of(1), handler->clock, {}, key_of(2)});
  const std::string item = "6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4d";
  // A recorded frame played again fails the channel's decryption.
  const auto lines = phone(key_of(2), "recv offer=" + item + ":10:wrong chunks recv replay recv");
  ASSERT_EQ(lines.size(), 6U) << nlohmann::json(lines).dump();
  EXPECT_EQ(lines[4], nlohmann::json::parse(R"({"t":"rejected","item_id":")" + item +
                                            R"(","reason":"rejected.corrupt","tail_len":0})"));
  EXPECT_EQ(lines[5]["t"], "closed");
  ASSERT_TRUE(tavo_testing::wait_until([&] { return finished_count() == 1; }));
  EXPECT_EQ(finished()[0], "secure connection failed");
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, "zarvo_remote::listener",
                           "companion session ended: secure connection failed"));
}

TEST_F(ListenerTest, BrokenFramesSilenceAndAnEarlyCloseEndTheSessionWithTheirTexts) {
  need_phone();
  start();
  handler->pairings.push_back(HandshakePairing{PairingId{}, key_of(1), handler->clock, {}, key_of(2)});
  handler->pairings.push_back(HandshakePairing{PairingId{}, key_of(3), handler->clock, {}, {}});
  struct Case {
    Key key;
    std::string steps;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {key_of(2), "recv raw=00 recv", "secure connection failed"},
      {key_of(2), "recv raw=" + std::string(80, 'a') + " recv", "secure connection failed"},
      {key_of(2), "recv announce=65792 recv", "frame too large"},
      {key_of(2), "recv silence=3.5 bye recv", "connection timed out"},
      // Closed between requests: a normal end.
      {key_of(2), "recv catalog silence=0.2 close", "report"},
      // Closed while the claim waits for its request.
      {key_of(3), "recv close", "connection closed"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto lines = phone(cases[i].key, cases[i].steps);
    ASSERT_TRUE(tavo_testing::wait_until([&] { return finished_count() == i + 1; })) << cases[i].steps;
    EXPECT_EQ(finished()[i], cases[i].outcome) << cases[i].steps;
    if (cases[i].steps.ends_with("recv")) {
      EXPECT_EQ(lines.back()["t"], "closed") << cases[i].steps;
    }
  }
}

TEST_F(ListenerTest, SixteenSessionsRunAndASeventeenthConnectionIsClosedWithoutAByte) {
  hold_sessions();
  start();
  std::vector<std::unique_ptr<PlainClient>> admitted;
  for (int i = 0; i < 16; ++i) {
    admitted.push_back(std::make_unique<PlainClient>(client_io, "127.0.0." + std::to_string(10 + i), port()));
  }
  ASSERT_TRUE(tavo_testing::wait_until([&] { return gate.waiting() == 16; }));
  PlainClient seventeenth(client_io, "127.0.0.40", port());
  EXPECT_TRUE(seventeenth.closed_without_a_byte());
  gate.open();
  for (auto& client : admitted) client->send_bad_hello();
  ASSERT_TRUE(tavo_testing::wait_until([&] { return finished_count() == 16; }));
  for (const std::string& outcome : finished()) EXPECT_EQ(outcome, "protocol violation: not a Zarvo Remote hello");
  // With the permits back, the next connection is served.
  PlainClient next(client_io, "127.0.0.40", port());
  next.send_bad_hello();
  EXPECT_TRUE(tavo_testing::wait_until([&] { return finished_count() == 17; }));
}

TEST_F(ListenerTest, AFifthConnectionFromOneAddressIsClosedUntilOneOfItsFourEnds) {
  hold_sessions();
  start();
  std::vector<std::unique_ptr<PlainClient>> admitted;
  for (int i = 0; i < 4; ++i) admitted.push_back(std::make_unique<PlainClient>(client_io, "127.0.0.9", port()));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return gate.waiting() == 4; }));
  PlainClient fifth(client_io, "127.0.0.9", port());
  EXPECT_TRUE(fifth.closed_without_a_byte());
  // Another address is not held back by this one's count.
  PlainClient other(client_io, "127.0.0.10", port());
  ASSERT_TRUE(tavo_testing::wait_until([&] { return gate.waiting() == 5; }));
  gate.open();
  admitted[0]->send_bad_hello();
  ASSERT_TRUE(tavo_testing::wait_until([&] { return finished_count() == 1; }));
  PlainClient again(client_io, "127.0.0.9", port());
  again.send_bad_hello();
  ASSERT_TRUE(tavo_testing::wait_until([&] { return finished_count() == 2; }));
  EXPECT_EQ(finished()[1], "protocol violation: not a Zarvo Remote hello");
}

TEST_F(ListenerTest, ADroppedListenerAbortsAClaimWithoutAHookCallAndReleasesTheClaimMark) {
  need_phone();
  start();
  handler->pairings.push_back(HandshakePairing{PairingId{}, key_of(1), handler->clock + 60, {}, {}});
  std::vector<nlohmann::json> lines;
  std::thread phone_thread([&] { lines = phone(key_of(1), "recv claim=Telefon recv recv"); });
  ASSERT_TRUE(tavo_testing::wait_until([&] { return !handler->claimed_code.empty(); }));
  const std::uint16_t was = port();
  listener.reset();
  phone_thread.join();
  ASSERT_EQ(lines.size(), 5U) << nlohmann::json(lines).dump();
  EXPECT_EQ(lines[3]["t"], "new_key");
  EXPECT_EQ(lines[4]["t"], "closed");
  EXPECT_EQ(handler->claims_begun.size(), 1U);
  EXPECT_EQ(handler->claims_ended.size(), 1U);
  EXPECT_TRUE(handler->confirmed.empty());
  EXPECT_EQ(finished_count(), 0U);
  // The socket goes with the loop.
  EXPECT_TRUE(tavo_testing::wait_until([&] {
    tcp::socket probe(client_io);
    std::error_code error;
    probe.connect(tcp::endpoint(asio::ip::address_v4::loopback(), was), error);
    return error == asio::error::connection_refused;
  }));
}

TEST_F(ListenerTest, ADroppedListenerAbortsAnItemAndReleasesItsMarkAndReservation) {
  need_phone();
  start();
  handler->pairings.push_back(HandshakePairing{PairingId{}, key_of(1), handler->clock, {}, key_of(2)});
  const std::string text = "6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4e";
  const wire::ItemId item = *wire::parse_item_id(text);
  std::vector<nlohmann::json> lines;
  std::thread phone_thread([&] { lines = phone(key_of(2), "recv offer=" + text + ":200000 chunks=2 recv"); });
  ASSERT_TRUE(tavo_testing::wait_until([&] { return inbox->part_len(item) == 65'536; }));
  listener.reset();
  phone_thread.join();
  ASSERT_EQ(lines.size(), 5U) << nlohmann::json(lines).dump();
  EXPECT_EQ(lines[4]["t"], "closed");
  EXPECT_EQ(handler->begun, std::vector<wire::ItemId>{item});
  EXPECT_EQ(handler->ended, std::vector<wire::ItemId>{item});
  EXPECT_EQ(finished_count(), 0U);
  // Only the staged bytes remain counted: the whole limit less those can be reserved again.
  wire::ItemId other = item;
  other.bytes[0] ^= 1;
  EXPECT_TRUE(inbox->reserve(other, desktop::kInboxLimit - inbox->part_len(item), desktop::kInboxLimit));
}

// These run inside test-support/programs/with_avahi.sh: a network namespace with the addresses
// 192.168.1.20 and 100.128.0.1 and, as its mode says, an Avahi daemon on a private system bus.
class NamespaceListenerTest : public ListenerTest {
 protected:
  void SetUp() override {
    if (std::getenv("ZARVO_REMOTE_NETNS") == nullptr) {
      GTEST_SKIP() << "not in a network namespace of test-support/programs/with_avahi.sh";
    }
  }
  bool avahi_is(std::string_view mode) {
    const char* value = std::getenv("ZARVO_REMOTE_AVAHI");
    return value != nullptr && mode == value;
  }
  // The resolved records of the companion's service type, one avahi-browse line each.
  static std::string browse() { return python_peer::output_of("avahi-browse -rpt _zarvo-remote._tcp 2>/dev/null"); }
  static bool listed(const std::string& name) { return browse().find(";" + name + ";") != std::string::npos; }
};

TEST_F(NamespaceListenerTest, APeerFromALocalNetworkIsServedAndOthersAreClosedWithoutAByte) {
  if (!avahi_is("running")) GTEST_SKIP() << "runs once, with the daemon";
  need_phone();
  start(ListenerSettings{{asio::ip::address_v4::any(), 0}, false});
  handler->pairings.push_back(HandshakePairing{PairingId{}, key_of(1), handler->clock, {}, key_of(2)});
  const auto served = phone(key_of(2), "recv bye", "--from 192.168.1.20 --to 192.168.1.20");
  ASSERT_EQ(served.size(), 3U) << nlohmann::json(served).dump();
  EXPECT_EQ(served[2]["t"], "welcome");
  ASSERT_TRUE(tavo_testing::wait_until([&] { return finished_count() == 1; }));
  // 100.128.0.1 lies just past the shared range 100.64.0.0/10; 8.8.8.8 is a public address.
  for (const std::string from : {"100.128.0.1", "8.8.8.8"}) {
    const auto refused = phone(key_of(2), "", "--no-hello --from " + from + " --to 192.168.1.20");
    EXPECT_EQ(refused, std::vector<nlohmann::json>{nlohmann::json::parse(R"({"t":"closed"})")}) << from;
  }
  EXPECT_EQ(finished_count(), 1U);
}

TEST_F(NamespaceListenerTest, EachStartAnnouncesANewNameWithTheBoundPortAndTheTxtInOrderUntilDropped) {
  if (!avahi_is("running")) GTEST_SKIP() << "needs the daemon";
  // The other end of the namespace's veth pair hears the announcement as a phone would.
  std::unique_ptr<FILE, int (*)(FILE*)> sniffer(
      ::popen(("/usr/bin/python3 " TAVO_TEST_PROGRAMS_DIR "/mdns_txt.py zr1 15"), "r"), ::pclose);
  ASSERT_TRUE(sniffer);
  const auto line_of = [&] {
    std::array<char, 256> buffer{};
    std::string line = std::fgets(buffer.data(), buffer.size(), sniffer.get()) != nullptr ? buffer.data() : "";
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  };
  ASSERT_EQ(line_of(), "listening");
  start(ListenerSettings{});
  EXPECT_EQ(line_of(), "v=1 app=tavo");
  const std::optional<std::string> first = listener->advertised_name();
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::regex_match(*first, std::regex("zarvo-tavo-[0-9a-f]{8}"))) << *first;
  auto second = start_listener(tcp::endpoint(asio::ip::address_v4::any(), 0), true);
  ASSERT_TRUE(second) << second.error();
  const std::optional<std::string> other = second->advertised_name();
  ASSERT_TRUE(other);
  EXPECT_NE(*first, *other);

  ASSERT_TRUE(tavo_testing::wait_until([&] { return listed(*first) && listed(*other); }, std::chrono::seconds(20)))
      << browse();
  // avahi-browse prints the properties last first.
  const std::string port_and_txt = ";" + std::to_string(port()) + ";\"app=tavo\" \"v=1\"";
  bool found = false;
  std::istringstream lines(browse());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("=;zr0;IPv4;" + *first + ";_zarvo-remote._tcp;local;", 0) != 0) continue;
    found = true;
    EXPECT_TRUE(line.ends_with(port_and_txt)) << line;
  }
  EXPECT_TRUE(found) << browse();

  listener.reset();
  EXPECT_TRUE(tavo_testing::wait_until([&] { return !listed(*first); }, std::chrono::seconds(20))) << browse();
  EXPECT_TRUE(listed(*other));
}

TEST_F(NamespaceListenerTest, WithoutADaemonTheAnnouncementIsSkippedWithAWarningAndTheListenerRuns) {
  if (!avahi_is("none")) GTEST_SKIP() << "needs a bus without the daemon";
  starts_unannounced_and_serves();
}

TEST_F(NamespaceListenerTest, ADaemonThatRefusesTheServiceFailsTheStartWithItsText) {
  if (!avahi_is("refusing")) GTEST_SKIP() << "needs a daemon that does not publish";
  auto started = start_listener(tcp::endpoint(asio::ip::address_v4::any(), 0), true);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "local network discovery: Not permitted");
}

}  // namespace
}  // namespace zarvo_remote::listener
