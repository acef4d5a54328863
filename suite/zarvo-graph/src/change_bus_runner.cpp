#include "change_bus_runner.hpp"

#include "path_text.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"

namespace zarvo_graph::change_bus {
namespace detail {
namespace {

constexpr std::string_view kTarget = "zarvo_graph::change_bus";

}  // namespace

void WakeChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
}

WakeChannel::Wait WakeChannel::wait_for(std::chrono::steady_clock::duration timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [this] { return closed_; }) ? Wait::Woken : Wait::TimedOut;
}

std::optional<std::string> read_counter_text(const std::filesystem::path& path) {
  auto text = tavo_core::file_io::read_file(path);
  if (!text || !zarvo_graph::detail::is_valid_utf8(*text)) return std::nullopt;
  return std::move(text).value();
}

}  // namespace detail

void watch_loop(detail::WatchState state) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point last_run = Clock::now();
  std::optional<Clock::time_point> pending;
  std::optional<Clock::time_point> burst_deadline;
  for (;;) {
    if (state.stop->load()) return;
    if (state.wake->wait_for(state.poll_interval) == detail::WakeChannel::Wait::Woken) return;
    if (state.stop->load()) return;

    auto content = detail::read_counter_text(state.counter_path);
    if (content != state.last_content) {
      state.last_content = std::move(content);
      const auto now = Clock::now();
      if (!burst_deadline) burst_deadline = now + 5 * state.debounce;
      pending = now + state.debounce;
    }

    bool due = false;
    const auto now = Clock::now();
    if (pending) due = now >= *pending || now >= *burst_deadline;
    if (state.periodic_interval) {
      const auto since_last_run = now > last_run ? now - last_run : Clock::duration::zero();
      due = due || since_last_run >= *state.periodic_interval;
    }
    if (!due) continue;

    try {
      state.handler();
    } catch (...) {
      tavo_core::log::error(detail::kTarget, "ChangeBus: subscription handler panicked; the subscription keeps running");
    }
    last_run = Clock::now();
    pending.reset();
    burst_deadline.reset();
  }
}

Subscription::Subscription() : stop_(std::make_shared<std::atomic<bool>>(false)) {}

Subscription::Subscription(Subscription&& other) noexcept
    : wake_(std::move(other.wake_)), stop_(std::move(other.stop_)), thread_(std::move(other.thread_)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    drop();
    wake_ = std::move(other.wake_);
    stop_ = std::move(other.stop_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

Subscription::~Subscription() { drop(); }

void Subscription::drop() {
  if (stop_) stop_->store(true);
  if (wake_) {
    wake_->close();
    wake_.reset();
  }
  // Released by its own handler, the thread is not waited for: the loop sees the stop flag
  // once the handler returns.
  thread_.join();
}

Subscription ChangeBus::subscribe(std::chrono::milliseconds poll_interval, std::chrono::milliseconds debounce,
                                  std::optional<std::chrono::milliseconds> periodic_interval,
                                  std::function<void()> handler) const {
  Subscription subscription;
  auto wake = std::make_shared<detail::WakeChannel>();
  detail::WatchState state{
      .wake = wake,
      .stop = subscription.stop_,
      .counter_path = counter_path_,
      .last_content = detail::read_counter_text(counter_path_),
      .poll_interval = poll_interval,
      .debounce = debounce,
      .periodic_interval = periodic_interval ? std::optional<std::chrono::steady_clock::duration>(*periodic_interval)
                                             : std::nullopt,
      .handler = std::move(handler),
  };
  auto thread = tavo_core::NamedThread::start(
      "zarvo-changebus", [state = std::move(state)]() mutable { watch_loop(std::move(state)); });
  if (!thread) {
    tavo_core::log::error(detail::kTarget, "ChangeBus: could not start subscription thread: {}", thread.error());
    return subscription;
  }
  subscription.thread_ = std::move(*thread);
  subscription.wake_ = std::move(wake);
  return subscription;
}

}  // namespace zarvo_graph::change_bus
