#include "foreground/x11_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <unordered_map>

#include "foreground/classify.hpp"
#include "foreground/desktop_names.hpp"
#include "tavo_core/named_thread.hpp"
#include "x11/xcb.hpp"

namespace tavo_platform::foreground::x11_watch {
namespace {

// The stop signal of the thread's poll loop.
class WakeFd {
 public:
  WakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~WakeFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;
  int fd() const { return fd_; }
  void signal() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
  }

 private:
  int fd_;
};

struct Atoms {
  xcb_atom_t active_window;
  xcb_atom_t supported;
  xcb_atom_t window_type;
  xcb_atom_t type_desktop;
  xcb_atom_t type_dock;
  xcb_atom_t wm_state;
  xcb_atom_t frame_extents;
};

std::optional<std::string> executable_of(std::uint32_t pid) {
  if (pid == 0) return std::nullopt;
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string target(4096, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  // A path that filled the buffer may have been cut: treated as unknown.
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(length));
  constexpr std::string_view deleted = " (deleted)";  // the program was replaced while it runs
  if (target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0) {
    target.resize(target.size() - deleted.size());
  }
  return target;
}

class Watcher {
 public:
  Watcher(x11::Connection connection, Atoms atoms, std::shared_ptr<TrackerState> state, std::uint32_t own_pid)
      : x_(std::move(connection)), atoms_(atoms), state_(std::move(state)), own_pid_(own_pid) {}

  void on_change() {
    const auto window = x_.active_window(atoms_.active_window);
    follow_front(window.value_or(XCB_WINDOW_NONE));
    record(window);
    state_->notify_front(FrontChange::changed);
  }

  void record(const std::optional<xcb_window_t>& window) {
    if (!window) {
      state_->record_sample(NoWindow{});
      return;
    }
    classify::WindowFacts facts;
    facts.pid = x_.local_pid(*window);
    if (const auto wm_class = x_.property(*window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 4096)) {
      // "instance\0class\0"
      const std::string_view text = *wm_class;
      const auto split = text.find('\0');
      facts.wm_instance = std::string(text.substr(0, split));
      if (split != std::string_view::npos) {
        const std::string_view rest = text.substr(split + 1);
        facts.wm_class = std::string(rest.substr(0, rest.find('\0')));
      }
    }
    if (const auto types = x_.cardinals(*window, atoms_.window_type, XCB_ATOM_ATOM)) {
      facts.shell_type = std::any_of(types->begin(), types->end(), [&](std::uint32_t type) {
        return type == atoms_.type_desktop || type == atoms_.type_dock;
      });
    }
    facts.exe_path = executable_of(facts.pid);
    if (facts.exe_path) facts.display_name = cached_name(*facts.exe_path, facts.wm_class, facts.wm_instance);
    state_->record_sample(classify::classify_window(facts, own_pid_));
  }

  // Until stopped or the server goes away.
  void run(const WakeFd& stop) {
    on_change();
    for (;;) {
      // Drain first: while on_change waited for its replies, XCB may have queued events that
      // the socket no longer signals.
      bool changed = false;
      bool front_changed = false;
      while (xcb_generic_event_t* event = xcb_poll_for_event(x_.get())) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
          const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
          changed = changed || (notify->window == x_.root() && notify->atom == atoms_.active_window);
          front_changed = front_changed || (notify->window == front_ && front_ != XCB_WINDOW_NONE &&
                                            (notify->atom == atoms_.wm_state || notify->atom == atoms_.frame_extents));
        } else if (type == XCB_CONFIGURE_NOTIFY) {
          const auto* notify = reinterpret_cast<xcb_configure_notify_event_t*>(event);
          front_changed = front_changed || (notify->window == front_ && front_ != XCB_WINDOW_NONE);
        }
        std::free(event);
      }
      if (x_.broken()) {
        lost("connection lost");
        return;
      }
      if (changed) {
        on_change();
        continue;
      }
      if (front_changed) state_->notify_front(FrontChange::changed);
      pollfd fds[2] = {{xcb_get_file_descriptor(x_.get()), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        lost("poll failed");
        return;
      }
      if ((fds[1].revents & POLLIN) != 0) return;
    }
  }

 private:
  // The tracker keeps its last application; callers see why it no longer follows the front.
  void lost(const char* why) {
    state_->set_availability(Unavailable{UnavailableReason::BackendFailed, display_text({PlatformError::Kind::X11, why})});
    state_->notify_front(FrontChange::ended);
  }

  // The window in front tells of its state, frame and size changes; the one before no longer
  // (a window already gone answers with an error event, which the loop drops). The same id is
  // asked again: the window it named may have gone and the server given the id to a new one,
  // whose events nobody asked for yet.
  void follow_front(xcb_window_t window) {
    if (front_ != XCB_WINDOW_NONE && window != front_) {
      const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
      xcb_change_window_attributes(x_.get(), front_, XCB_CW_EVENT_MASK, &none);
    }
    front_ = window;
    if (front_ != XCB_WINDOW_NONE) {
      const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      xcb_change_window_attributes(x_.get(), front_, XCB_CW_EVENT_MASK, &mask);
    }
    xcb_flush(x_.get());
  }

  // The .desktop entries are read once per executable and window class while the thread lives.
  std::optional<std::string> cached_name(const std::string& exe, const std::optional<std::string>& wm_class,
                                         const std::optional<std::string>& wm_instance) {
    const std::string key = exe + '\n' + wm_class.value_or("") + '\n' + wm_instance.value_or("");
    if (const auto found = names_.find(key); found != names_.end()) return found->second;
    auto name = desktop_names::display_name(exe, wm_class, wm_instance);
    names_.emplace(key, name);
    return name;
  }

  x11::Connection x_;
  Atoms atoms_;
  std::shared_ptr<TrackerState> state_;
  std::uint32_t own_pid_;
  xcb_window_t front_ = XCB_WINDOW_NONE;
  std::unordered_map<std::string, std::optional<std::string>> names_;
};

using StartResult = tavo_core::Result<void, StartFailure>;

StartFailure failure(UnavailableReason reason, PlatformError::Kind kind, std::string text) {
  return {reason, {kind, std::move(text)}};
}

tavo_core::Result<Watcher, StartFailure> connect(const std::string& display, std::shared_ptr<TrackerState> state,
                                                 std::uint32_t own_pid) {
  auto connection = x11::Connection::open(display);
  if (!connection) {
    return tavo_core::err(
        failure(UnavailableReason::NoDisplay, PlatformError::Kind::NoDisplay, "cannot open display " + display));
  }
  const Atoms atoms{connection->atom("_NET_ACTIVE_WINDOW"), connection->atom("_NET_SUPPORTED"),
                    connection->atom("_NET_WM_WINDOW_TYPE"), connection->atom("_NET_WM_WINDOW_TYPE_DESKTOP"),
                    connection->atom("_NET_WM_WINDOW_TYPE_DOCK"), connection->atom("_NET_WM_STATE"),
                    connection->atom("_NET_FRAME_EXTENTS")};
  const auto supported = connection->cardinals(connection->root(), atoms.supported, XCB_ATOM_ATOM);
  if (!supported || std::find(supported->begin(), supported->end(), atoms.active_window) == supported->end()) {
    return tavo_core::err(failure(UnavailableReason::NoActiveWindowSupport, PlatformError::Kind::X11,
                                  "the window manager does not announce _NET_ACTIVE_WINDOW"));
  }
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(connection->get(), connection->root(), XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection->get());
  return Watcher(std::move(connection).value(), atoms, std::move(state), own_pid);
}

}  // namespace

tavo_core::Result<MessageLoopThread, StartFailure> start(std::shared_ptr<TrackerState> state, std::uint32_t own_pid,
                                                         std::string display) {
  auto stop = std::make_shared<WakeFd>();
  if (stop->fd() < 0) {
    return tavo_core::err(failure(UnavailableReason::BackendFailed, PlatformError::Kind::Spawn, "eventfd failed"));
  }
  std::promise<StartResult> promise;
  auto started = promise.get_future();
  auto thread = tavo_core::NamedThread::start(
      "tavo-foreground", [stop, state = std::move(state), own_pid, display = std::move(display),
                          promise = std::move(promise)]() mutable {
        auto watcher = connect(display, state, own_pid);
        if (!watcher) {
          promise.set_value(tavo_core::err(std::move(watcher).error()));
          return;
        }
        state->open_front_watch();
        promise.set_value(tavo_core::ok);
        watcher->run(*stop);
      });
  if (!thread) {
    return tavo_core::err(failure(UnavailableReason::BackendFailed, PlatformError::Kind::Spawn, thread.error()));
  }
  StartResult result = started.get();
  if (!result) {
    thread->join();
    return tavo_core::err(std::move(result).error());
  }
  return MessageLoopThread(std::move(thread).value(), [stop] { stop->signal(); });
}

}  // namespace tavo_platform::foreground::x11_watch
