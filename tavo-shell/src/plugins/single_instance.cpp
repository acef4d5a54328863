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

void set_timeouts(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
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
    set_timeouts(fd, std::chrono::milliseconds(5000));
    char ack = 0;
    if (write_all(fd, message.data(), message.size()) && read_all(fd, &ack, 1) && ack == kAck) result = Handed::yes;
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

std::optional<Handover> Listener::accept_one() {
  const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<Handover> handover;
  if (!peer_is_same_user(fd)) {
    tavo_core::log::warn(kLogTarget, "handover from another user refused");
  } else {
    // A slow or stuck peer cannot hold the main thread for long.
    set_timeouts(fd, std::chrono::milliseconds(2000));
    unsigned char header[4];
    if (read_all(fd, reinterpret_cast<char*>(header), 4)) {
      const std::uint32_t size = header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<std::uint32_t>(header[3]) << 24);
      if (size > 0 && size <= kMaxMessage) {
        std::string body(size, '\0');
        if (read_all(fd, body.data(), size)) handover = decode(body);
      }
    }
    if (handover) {
      const char ack = kAck;
      (void)write_all(fd, &ack, 1);
    } else {
      tavo_core::log::warn(kLogTarget, "malformed handover refused");
    }
  }
  ::close(fd);
  return handover;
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

SingleInstancePlugin::~SingleInstancePlugin() {
  if (watch_) g_source_remove(watch_);
}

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
  struct Watch {
    SingleInstancePlugin* self;
    App* app;
  };
  watch_ = g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, listener_->fd(), G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        if (auto handover = watch->self->listener_->accept_one()) {
          if (watch->self->handler_) watch->self->handler_(*watch->app, *handover);
        }
        return G_SOURCE_CONTINUE;
      },
      new Watch{this, &app}, [](gpointer data) { delete static_cast<Watch*>(data); });
}

void SingleInstancePlugin::on_run_event(App&, RunEvent& event) {
  if (event.kind != RunEventKind::exit) return;
  if (watch_) g_source_remove(watch_);
  watch_ = 0;
  listener_.reset();
}

}  // namespace tavo_shell::single_instance
