// Speed of one item of 400 chunks of 32,768 bytes from a phone through the listener, the desktop
// session and the item intake (decryption, the staged part file with its flushes, the digest
// check, the store call), beside the same bytes over a plain loopback socket into a file with
// SHA-256 and one flush, timed in turns in the same run. The phone's side encrypts its frames
// before the clock starts, as a phone would on its own processor. Goal: at most 2x.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/fake_session_handler.hpp"
#include "support/phone_end.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/bench_summary.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_remote/channel/channel.hpp"
#include "zarvo_remote/desktop/item_inbox.hpp"
#include "zarvo_remote/desktop/key_hint.hpp"
#include "zarvo_remote/hex.hpp"
#include "zarvo_remote/labels.hpp"
#include "zarvo_remote/listener/listener.hpp"
#include "zarvo_remote/wire/encode_message.hpp"

namespace {

using asio::ip::tcp;
using namespace zarvo_remote;
using channel::testing_channel::phone_initiator;
using channel::testing_channel::read_frame_blocking;
using channel::testing_channel::write_frame_blocking;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunks = 400;
constexpr std::size_t kChunk = 32'768;

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
  return hex_encode(std::span<const std::uint8_t>(digest.data(), size));
}

// The desktop: a listener on 127.0.0.1 with a handler whose store call only answers.
struct Desktop {
  Desktop() : inbox(std::move(desktop::ItemInbox::open(dir.path() / "staging").value())), work(asio::make_work_guard(io)) {
    handler = std::make_shared<desktop::testing_handler::FakeHandler>(*inbox, blocking.get_executor());
    handler->keep_stored_bytes = false;
    key.fill(9);
    handler->pairings.push_back(desktop::HandshakePairing{desktop::PairingId{}, desktop::Key{}, 0, {}, key});
    for (auto& thread : threads) thread = std::thread([this] { io.run(); });
    auto hook = std::make_shared<const listener::SessionFinished>([](const listener::SessionOutcome&) {});
    std::optional<tavo_core::Result<listener::Listener, std::string>> started;
    const listener::ListenerSettings settings = listener::loopback_settings();
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          started.emplace(co_await listener::Listener::start(settings.bind_address, false, handler, hook));
        },
        asio::use_future)
        .get();
    if (!*started) throw std::runtime_error(started->error());
    running.emplace(std::move(*started).value());
  }
  ~Desktop() {
    running.reset();
    work.reset();
    io.stop();
    for (auto& thread : threads) thread.join();
    blocking.join();
  }

  tavo_testing::TempDir dir;
  std::unique_ptr<desktop::ItemInbox> inbox;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  asio::thread_pool blocking{4};
  std::array<std::thread, 2> threads;
  std::shared_ptr<desktop::testing_handler::FakeHandler> handler;
  desktop::Key key{};
  std::optional<listener::Listener> running;
};

// One phone session up to its welcome, with the item's frames encrypted ahead.
struct Phone {
  Phone(asio::io_context& io, const Desktop& desktop, const std::vector<std::uint8_t>& item, std::uint32_t serial)
      : socket(io) {
    socket.connect(desktop.running->local_address());
    desktop::Salt salt{};
    RAND_bytes(salt.data(), static_cast<int>(salt.size()));
    const auto hint = desktop::pairing_hint(desktop.key, salt);
    std::vector<std::uint8_t> prologue(labels::kPrologue.begin(), labels::kPrologue.end());
    prologue.insert(prologue.end(), salt.begin(), salt.end());
    prologue.insert(prologue.end(), hint.begin(), hint.begin() + 16);
    auto initiator = phone_initiator(desktop.key, prologue);
    std::vector<std::uint8_t> hello{'Z', 'R', 'R', '1'};
    hello.insert(hello.end(), salt.begin(), salt.end());
    hello.insert(hello.end(), hint.begin(), hint.begin() + 16);
    const auto first = initiator->write_message({});
    hello.insert(hello.end(), first->begin(), first->end());
    write_frame_blocking(socket, hello);
    const auto reply = read_frame_blocking(socket);
    if (reply.empty() || reply[0] != 0x00) throw std::runtime_error("the desktop refused the hello");
    if (!initiator->read_message(std::span<const std::uint8_t>(reply).subspan(1))) {
      throw std::runtime_error("the handshake failed");
    }
    auto [to_desktop, from_desktop] = initiator->split();
    send = std::move(to_desktop);
    receive = std::move(from_desktop);
    (void)next();  // the welcome

    item_id.bytes[0] = static_cast<std::uint8_t>(serial >> 8);
    item_id.bytes[1] = static_cast<std::uint8_t>(serial);
    const wire::ItemMeta meta{item_id, wire::ItemKind::time_entry, 0, item.size(), sha256_hex(item), std::nullopt};
    offer = encrypted(wire::Msg{wire::msg::Offer{meta}});
    for (std::uint32_t i = 0; i < kChunks; ++i) {
      const std::span<const std::uint8_t> part(item.data() + i * kChunk, kChunk);
      chunks.push_back(encrypted(wire::Msg{wire::msg::Chunk{item_id, i}}, part));
    }
    bye = encrypted(wire::Msg{wire::msg::Bye{}});
  }
  std::vector<std::uint8_t> encrypted(const wire::Msg& message, std::span<const std::uint8_t> tail = {}) {
    return std::move(*send.encrypt_with_ad({}, wire::encode_message(message, tail)));
  }
  wire::Msg next() {
    return std::move(channel::decode_message(*receive.decrypt_with_ad({}, read_frame_blocking(socket))).value().message);
  }
  // Offer, need, the chunks, the answer: true when the item was delivered.
  bool deliver() {
    write_frame_blocking(socket, offer);
    if (!std::holds_alternative<wire::msg::Need>(next().value)) return false;
    for (const auto& chunk : chunks) write_frame_blocking(socket, chunk);
    const bool delivered = std::holds_alternative<wire::msg::Delivered>(next().value);
    write_frame_blocking(socket, bye);
    return delivered;
  }

  tcp::socket socket;
  noise::CipherState send;
  noise::CipherState receive;
  wire::ItemId item_id;
  std::vector<std::uint8_t> offer;
  std::vector<std::vector<std::uint8_t>> chunks;
  std::vector<std::uint8_t> bye;
};

// The floor: the bytes over a plain loopback connection into a file, hashed as they come, one
// flush at the end, and one byte back.
double plain_copy_seconds(asio::io_context& io, const std::filesystem::path& file, const std::vector<std::uint8_t>& item) {
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  tcp::socket server = acceptor.accept();
  std::thread receiver([&] {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EVP_MD_CTX* hash = EVP_MD_CTX_new();
    EVP_DigestInit_ex(hash, EVP_sha256(), nullptr);
    std::vector<std::uint8_t> buffer(kChunk);
    std::size_t left = item.size();
    while (left > 0) {
      std::size_t got = server.read_some(asio::buffer(buffer.data(), std::min(left, buffer.size())));
      EVP_DigestUpdate(hash, buffer.data(), got);
      for (std::size_t at = 0; at < got;) at += static_cast<std::size_t>(::write(fd, buffer.data() + at, got - at));
      left -= got;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(hash, digest.data(), &size);
    EVP_MD_CTX_free(hash);
    ::fsync(fd);
    ::close(fd);
    const std::uint8_t done = digest[0];
    asio::write(server, asio::buffer(&done, 1));
  });
  const auto began = Clock::now();
  for (std::size_t i = 0; i < kChunks; ++i) asio::write(client, asio::buffer(item.data() + i * kChunk, kChunk));
  std::uint8_t done = 0;
  asio::read(client, asio::buffer(&done, 1));
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  receiver.join();
  return seconds;
}

void BM_ItemThroughSessionVsPlainCopy(benchmark::State& state) {
  tavo_core::log::set_min_level(tavo_core::log::Level::warn);
  Desktop desktop;
  asio::io_context io;
  std::vector<std::uint8_t> item(kChunks * kChunk);
  RAND_bytes(item.data(), static_cast<int>(item.size()));
  std::vector<double> ours;
  std::vector<double> floor;
  std::uint32_t serial = 0;
  for (auto _ : state) {
    Phone phone(io, desktop, item, ++serial);
    const auto began = Clock::now();
    if (!phone.deliver()) {
      state.SkipWithError("the item was not delivered");
      return;
    }
    ours.push_back(std::chrono::duration<double>(Clock::now() - began).count());
    floor.push_back(plain_copy_seconds(io, desktop.dir.path() / "plain-copy", item));
    state.SetIterationTime(ours.back());
  }
  tavo_core::log::set_min_level(tavo_core::log::Level::info);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const double mine = median(ours);
  const double base = median(floor);
  state.counters["median_ms"] = mine * 1e3;
  state.counters["floor_median_ms"] = base * 1e3;
  if (base > 0) state.counters["x_floor"] = mine / base;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * item.size()));
  tavo_testing::bench_summary::add_row("phone item, 400 chunks of 32 KiB", tavo_testing::bench_summary::milliseconds(mine),
                                       tavo_testing::bench_summary::milliseconds(base), base > 0 ? mine / base : 0,
                                       "ratio <= 2");
}
BENCHMARK(BM_ItemThroughSessionVsPlainCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
