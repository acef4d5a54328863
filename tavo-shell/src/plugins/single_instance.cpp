#include "tavo_shell/plugins/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"

namespace tavo_shell::single_instance {

namespace {

constexpr std::string_view kLogTarget = "tavo_shell::single_instance";
// A handover is a few arguments; anything larger is refused rather than read.
constexpr std::uint32_t kMaxMessage = 1 << 20;
constexpr char kAck = 'A';

std::string os_error_text() { return tavo_core::file_io::last_os_error().message(); }

bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& native = path.native();
  if (native.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, native.c_str(), native.size() + 1);
  return true;
}

// The peer of a connected Unix socket runs as this process's user.
bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  return cred.uid == ::getuid();
}

// The second start's own socket: a first instance that stops answering cannot hold it for
// longer than this. A failure is passed on, so the start never waits without a bound.
tavo_core::Result<void, std::string> set_timeouts(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
    return tavo_core::err(fmt::format("cannot set the socket time-out: {}", os_error_text()));
  return {};
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Length (4 bytes, little-endian), then the working folder and each argument, each ended by
// a NUL byte. Arguments are bytes, not necessarily text, so they travel unchanged.
std::string encode(const Handover& handover) {
  std::string body = handover.working_dir;
  body.push_back('\0');
  for (const auto& arg : handover.args) {
    body += arg;
    body.push_back('\0');
  }
  const auto size = static_cast<std::uint32_t>(body.size());
  std::string message(4, '\0');
  for (int i = 0; i < 4; ++i) message[static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
  return message + body;
}

std::optional<Handover> decode(const std::string& body) {
  if (body.empty() || body.back() != '\0') return std::nullopt;
  Handover handover;
  std::size_t start = 0;
  bool first = true;
  while (start < body.size()) {
    const std::size_t end = body.find('\0', start);
    std::string part = body.substr(start, end - start);
    if (first) handover.working_dir = std::move(part);
    else handover.args.push_back(std::move(part));
    first = false;
    start = end + 1;
  }
  return handover;
}

enum class Handed { yes, not_listening, failed };

Handed hand_over(const Endpoint& endpoint, const std::string& message, std::string& error) {
  sockaddr_un address{};
  if (!fill_address(endpoint.socket_file, address)) {
    error = "the socket path is too long";
    return Handed::failed;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = os_error_text();
    return Handed::failed;
  }
  Handed result = Handed::failed;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    result = (errno == ENOENT || errno == ECONNREFUSED) ? Handed::not_listening : Handed::failed;
    error = os_error_text();
  } else if (!peer_is_same_user(fd)) {
    // Never hand arguments to a process of another user that took the socket's place.
    error = "the running instance belongs to another user";
  } else {
    char ack = 0;
    if (auto timeouts = set_timeouts(fd, std::chrono::milliseconds(5000)); !timeouts) error = timeouts.error();
    else if (write_all(fd, message.data(), message.size()) && read_all(fd, &ack, 1) && ack == kAck) result = Handed::yes;
    else error = "the running instance did not take the arguments";
  }
  ::close(fd);
  return result;
}

std::filesystem::path user_runtime_dir() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') return runtime;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') return cache;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".cache";
  return std::filesystem::temp_directory_path();
}

}  // namespace

Endpoint Endpoint::in(const std::filesystem::path& runtime_dir, std::string_view identifier) {
  return Endpoint{runtime_dir / fmt::format("{}.lock", identifier), runtime_dir / fmt::format("{}.sock", identifier)};
}

Endpoint Endpoint::for_user(std::string_view identifier) { return in(user_runtime_dir(), identifier); }

Listener::Listener(int lock_fd, int fd, std::filesystem::path socket_file)
    : lock_fd_(lock_fd), fd_(fd), socket_file_(std::move(socket_file)) {}

Listener::~Listener() {
  ::close(fd_);
  ::unlink(socket_file_.c_str());
  (void)::flock(lock_fd_, LOCK_UN);
  ::close(lock_fd_);
}

int Listener::accept_connection() {
  for (;;) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return -1;  // none waiting (EAGAIN), or the peer went before it was taken
    }
    if (peer_is_same_user(fd)) return fd;
    tavo_core::log::warn(kLogTarget, "handover from another user refused");
    ::close(fd);
  }
}

HandoverReader::Step HandoverReader::feed(std::string_view bytes) {
  if (state_ != Step::more) {
    if (!bytes.empty()) state_ = Step::refused;  // nothing may follow the message
    return state_;
  }
  while (!bytes.empty() && header_.size() < 4) {
    header_.push_back(bytes.front());
    bytes.remove_prefix(1);
    if (header_.size() == 4) {
      const auto* h = reinterpret_cast<const unsigned char*>(header_.data());
      size_ = h[0] | (h[1] << 8) | (h[2] << 16) | (static_cast<std::uint32_t>(h[3]) << 24);
      if (size_ == 0 || size_ > kMaxMessage) return state_ = Step::refused;
      body_.reserve(size_);
    }
  }
  if (header_.size() < 4) return state_;
  if (bytes.size() > size_ - body_.size()) return state_ = Step::refused;
  body_.append(bytes);
  if (body_.size() < size_) return state_;
  auto decoded = decode(body_);
  if (!decoded) return state_ = Step::refused;
  handover_ = std::move(*decoded);
  return state_ = Step::done;
}

// One accepted connection of the server: its reader, its watch and its deadline.
struct Connection {
  Server::State* server = nullptr;
  int fd = -1;
  HandoverReader reader;
  GSource* watch = nullptr;
  GSource* deadline = nullptr;
};

struct Server::State {
  std::unique_ptr<Listener> listener;
  Handler handler;
  std::chrono::milliseconds limit;
  GMainContext* context = nullptr;
  GSource* watch = nullptr;
  std::map<int, std::unique_ptr<Connection>> connections;

  void accept_waiting();
  void read(Connection& c);
  void close(int fd);
};

namespace {

GSource* attach(GSource* source, GMainContext* context) {
  g_source_attach(source, context);
  return source;
}

gboolean on_listener_ready(gint, GIOCondition, gpointer data) {
  static_cast<Server::State*>(data)->accept_waiting();
  return G_SOURCE_CONTINUE;
}

gboolean on_connection_ready(gint, GIOCondition, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  c->server->read(*c);  // may free the connection; its sources are gone with it
  return G_SOURCE_CONTINUE;
}

gboolean on_connection_late(gpointer data) {
  auto* c = static_cast<Connection*>(data);
  tavo_core::log::warn(kLogTarget, "handover not complete in time — connection dropped");
  c->server->close(c->fd);
  return G_SOURCE_CONTINUE;  // the source was destroyed with the connection
}

}  // namespace

void Server::State::accept_waiting() {
  for (int fd = listener->accept_connection(); fd >= 0; fd = listener->accept_connection()) {
    auto c = std::make_unique<Connection>();
    c->server = this;
    c->fd = fd;
    c->watch = g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(c->watch, G_SOURCE_FUNC(on_connection_ready), c.get(), nullptr);
    attach(c->watch, context);
    c->deadline = g_timeout_source_new(static_cast<guint>(limit.count()));
    g_source_set_callback(c->deadline, on_connection_late, c.get(), nullptr);
    attach(c->deadline, context);
    connections.emplace(fd, std::move(c));
  }
}

void Server::State::read(Connection& c) {
  const int fd = c.fd;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the rest comes later
    if (n <= 0) {
      // The peer closed (or failed) before its message was whole.
      tavo_core::log::warn(kLogTarget, "malformed handover refused");
      close(fd);
      return;
    }
    const auto step = c.reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    if (step == HandoverReader::Step::more) continue;
    if (step == HandoverReader::Step::refused) {
      tavo_core::log::warn(kLogTarget, "malformed handover refused");
      close(fd);
      return;
    }
    // A whole handover: acknowledged without waiting (one byte into an empty socket buffer),
    // then handed on once the connection is gone.
    const char ack = kAck;
    (void)::send(fd, &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    Handover handover = c.reader.handover();
    close(fd);
    if (handler) handler(handover);
    return;
  }
}

void Server::State::close(int fd) {
  auto it = connections.find(fd);
  if (it == connections.end()) return;
  std::unique_ptr<Connection> c = std::move(it->second);
  connections.erase(it);
  g_source_destroy(c->watch);
  g_source_unref(c->watch);
  g_source_destroy(c->deadline);
  g_source_unref(c->deadline);
  ::close(c->fd);
}

Server::Server(std::unique_ptr<Listener> listener, Handler handler, std::chrono::milliseconds limit)
    : state_(std::make_unique<State>()) {
  state_->listener = std::move(listener);
  state_->handler = std::move(handler);
  state_->limit = limit;
  state_->context = g_main_context_ref_thread_default();
  state_->watch = g_unix_fd_source_new(state_->listener->fd(), G_IO_IN);
  g_source_set_callback(state_->watch, G_SOURCE_FUNC(on_listener_ready), state_.get(), nullptr);
  attach(state_->watch, state_->context);
}

Server::~Server() {
  while (!state_->connections.empty()) state_->close(state_->connections.begin()->first);
  g_source_destroy(state_->watch);
  g_source_unref(state_->watch);
  g_main_context_unref(state_->context);
}

tavo_core::Result<Claim, std::string> claim(const Endpoint& endpoint, const Handover& handover, std::chrono::milliseconds wait) {
  std::error_code ignored;
  if (endpoint.lock_file.has_parent_path() && !std::filesystem::exists(endpoint.lock_file.parent_path(), ignored)) {
    std::filesystem::create_directories(endpoint.lock_file.parent_path(), ignored);
    std::filesystem::permissions(endpoint.lock_file.parent_path(), std::filesystem::perms::owner_all, ignored);
  }
  const std::string message = encode(handover);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::string last_error = "the running instance is not listening";
  for (;;) {
    const int lock_fd = ::open(endpoint.lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0) return tavo_core::err(fmt::format("cannot open {}: {}", endpoint.lock_file.string(), os_error_text()));
    int rc = 0;
    do {
      rc = ::flock(lock_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
      // This process holds the lock, so a socket file left there is stale.
      ::unlink(endpoint.socket_file.c_str());
      sockaddr_un address{};
      if (!fill_address(endpoint.socket_file, address)) {
        ::close(lock_fd);
        return tavo_core::err(std::string("the socket path is too long"));
      }
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
          ::chmod(endpoint.socket_file.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        std::string text = os_error_text();
        if (fd >= 0) ::close(fd);
        ::close(lock_fd);
        return tavo_core::err(fmt::format("cannot listen on {}: {}", endpoint.socket_file.string(), text));
      }
      Claim claim;
      claim.listener.reset(new Listener(lock_fd, fd, endpoint.socket_file));
      return claim;
    }
    const int code = errno;
    ::close(lock_fd);
    if (code != EWOULDBLOCK) return tavo_core::err(fmt::format("cannot lock {}: {}", endpoint.lock_file.string(), std::strerror(code)));
    switch (hand_over(endpoint, message, last_error)) {
      case Handed::yes: {
        Claim claim;
        claim.handed_over = true;
        return claim;
      }
      case Handed::failed: return tavo_core::err(last_error);
      case Handed::not_listening: break;
    }
    // The first instance holds the lock but is not listening yet (it is starting), or it is
    // ending; try again until the deadline.
    if (std::chrono::steady_clock::now() >= deadline) return tavo_core::err(last_error);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

SingleInstancePlugin::SingleInstancePlugin(std::string identifier, Handler handler)
    : identifier_(std::move(identifier)), handler_(std::move(handler)) {}

SingleInstancePlugin::~SingleInstancePlugin() = default;

std::optional<int> SingleInstancePlugin::on_start(const StartInfo& start) {
  auto result = claim(Endpoint::for_user(identifier_), Handover{start.args, start.working_dir});
  if (!result) {
    // Running twice is better than not running at all.
    tavo_core::log::warn(kLogTarget, "single instance not available: {}", result.error());
    return std::nullopt;
  }
  if (result->handed_over) return 0;
  listener_ = std::move(result->listener);
  return std::nullopt;
}

void SingleInstancePlugin::on_setup(App& app) {
  if (!listener_) return;
  // The loop's thread owns the server; the handler runs there, once per whole handover.
  server_ = std::make_unique<Server>(std::move(listener_), [this, &app](const Handover& handover) {
    if (handler_) handler_(app, handover);
  });
}

void SingleInstancePlugin::on_run_event(App&, RunEvent& event) {
  if (event.kind != RunEventKind::exit) return;
  server_.reset();
  listener_.reset();
}

}  // namespace tavo_shell::single_instance
