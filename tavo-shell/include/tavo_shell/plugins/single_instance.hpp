#pragma once
// One running instance per user: the first start holds a lock file and listens on a Unix
// socket, both in the runtime folder ($XDG_RUNTIME_DIR). A later start finds the lock
// held, hands its arguments and working folder to the first over the socket and ends with
// exit code 0. Both ends check that the peer runs as the same user.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"
#include "tavo_shell/plugin.hpp"

namespace tavo_shell::single_instance {

// What a second start hands over.
struct Handover {
  std::vector<std::string> args;  // program path first
  std::string working_dir;
};

// Lock and socket paths of an application identifier in a runtime folder.
struct Endpoint {
  std::filesystem::path lock_file;
  std::filesystem::path socket_file;
  static Endpoint in(const std::filesystem::path& runtime_dir, std::string_view identifier);
  // $XDG_RUNTIME_DIR, or the user's cache folder when it is unset.
  static Endpoint for_user(std::string_view identifier);
};

// The first instance's side: holds the lock and listens (non-blocking). Closing it
// (destruction) releases both and removes the socket file.
class Listener {
 public:
  // Made by claim, with the held lock and the listening socket.
  Listener(int lock_fd, int fd, std::filesystem::path socket_file);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The listening socket, to watch for readability in an event loop.
  int fd() const { return fd_; }
  // Accepts one waiting connection of this user, non-blocking; -1 when none waits. A
  // connection of another user is closed here.
  int accept_connection();

 private:
  int lock_fd_;
  int fd_;
  std::filesystem::path socket_file_;
};

// Reads one handover as its bytes arrive, in any pieces: the 4-byte length, then the body.
class HandoverReader {
 public:
  enum class Step { more, done, refused };
  // Takes the next bytes; done once the whole message is there (further bytes refuse it).
  Step feed(std::string_view bytes);
  // The handover, once feed answered done.
  const Handover& handover() const { return handover_; }

 private:
  std::string header_;
  std::string body_;
  std::uint32_t size_ = 0;
  Step state_ = Step::more;
  Handover handover_;
};

// Serves a listener on the thread-default GLib main context of the thread that makes it:
// every connection is read as its bytes arrive and closed when it has not delivered its
// handover within the limit, so a slow or silent peer never holds another. Make, use and
// destroy it on that context's thread.
class Server {
 public:
  using Handler = std::function<void(const Handover&)>;
  Server(std::unique_ptr<Listener> listener, Handler handler,
         std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The outcome of claiming the endpoint.
struct Claim {
  std::unique_ptr<Listener> listener;  // set: this process is the first instance
  bool handed_over = false;            // set: a running instance took the handover
};

// Takes the lock and listens, or hands the handover to the instance that holds it (waiting
// up to the deadline for it to listen). Fails with a text when neither works.
tavo_core::Result<Claim, std::string> claim(const Endpoint& endpoint, const Handover& handover,
                                            std::chrono::milliseconds wait = std::chrono::milliseconds(5000));

// The plugin: claims at start (a second start ends with exit code 0) and calls the handler
// on the main thread for every handover that reaches the first instance.
class SingleInstancePlugin : public Plugin {
 public:
  using Handler = std::function<void(App&, const Handover&)>;
  SingleInstancePlugin(std::string identifier, Handler handler);
  ~SingleInstancePlugin() override;

  std::string_view name() const override { return "single-instance"; }
  std::optional<int> on_start(const StartInfo& start) override;
  void on_setup(App& app) override;
  void on_run_event(App& app, RunEvent& event) override;

 private:
  std::string identifier_;
  Handler handler_;
  std::unique_ptr<Listener> listener_;
  std::unique_ptr<Server> server_;
};

}  // namespace tavo_shell::single_instance
