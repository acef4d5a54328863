#include "zarvo_remote/companion/listener_start.hpp"

#include "zarvo_remote/listener/listener.hpp"

namespace zarvo_remote::companion {
namespace {

class SuiteListener final : public RunningListener {
 public:
  explicit SuiteListener(listener::Listener running) : running_(std::move(running)) {}
  std::uint16_t port() const override { return running_.local_address().port(); }

 private:
  listener::Listener running_;
};

asio::awaitable<tavo_core::Result<std::unique_ptr<RunningListener>, std::string>> start_suite_listener(
    asio::ip::tcp::endpoint bind, bool advertise, std::shared_ptr<desktop::CompanionSessionHandler> handler,
    SessionFinished finished) {
  const auto hook = std::make_shared<const listener::SessionFinished>(std::move(finished));
  auto started = co_await listener::Listener::start(bind, advertise, handler, hook);
  if (!started) co_return tavo_core::err(std::move(started).error());
  co_return std::unique_ptr<RunningListener>(std::make_unique<SuiteListener>(std::move(started).value()));
}

}  // namespace

ListenerStart suite_listener_start() { return &start_suite_listener; }

}  // namespace zarvo_remote::companion
