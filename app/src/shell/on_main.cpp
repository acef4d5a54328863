#include "tavo_app/shell/on_main.hpp"

#include <future>
#include <memory>
#include <mutex>

#include "tavo_app/shell/shell_control.hpp"

namespace tavo_app::shell {

namespace {

constexpr const char* kClosed = "the shell has closed";

// Sets the promise once; a second settle (or the drop of an unsettled one) changes nothing.
class Once {
 public:
  void settle(Settled outcome) {
    std::call_once(done_, [&] { promise_.set_value(std::move(outcome)); });
  }
  std::future<Settled> future() { return promise_.get_future(); }

 private:
  std::once_flag done_;
  std::promise<Settled> promise_;
};

// Settles the promise with "closed" when the last copy goes before anyone settled it: the
// loop ended and dropped the queued work or the completion.
class Guard {
 public:
  explicit Guard(std::shared_ptr<Once> once) : once_(std::move(once)) {}
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  ~Guard() { once_->settle(tavo_core::err(std::string(kClosed))); }
  void settle(Settled outcome) const { once_->settle(std::move(outcome)); }

 private:
  std::shared_ptr<Once> once_;
};

}  // namespace

Settled settle_on_main(ShellControl& shell, std::function<void(tavo_shell::App&, Settle)> work) {
  if (shell.on_main_thread()) return tavo_core::err(std::string("window work cannot wait on the main thread"));
  auto once = std::make_shared<Once>();
  auto future = once->future();
  {
    auto guard = std::make_shared<Guard>(once);
    auto posted = shell.post_to_main([guard, work = std::move(work)](tavo_shell::App& app) {
      work(app, [guard](Settled outcome) { guard->settle(std::move(outcome)); });
    });
    if (!posted) return posted;
  }
  return future.get();
}

Settled run_on_main(ShellControl& shell, std::function<Settled(tavo_shell::App&)> work) {
  return settle_on_main(shell, [work = std::move(work)](tavo_shell::App& app, Settle settle) { settle(work(app)); });
}

}  // namespace tavo_app::shell
