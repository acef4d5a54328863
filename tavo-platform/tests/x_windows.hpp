#pragma once
// X clients for the foreground and title tests: the test window program (under a name of the
// test's choosing, so that its executable's file name is that name) and the focus requests a
// pager sends to the window manager, and the desktop the tests run them on.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform_support.hpp"

namespace tavo_platform::testing {

// A copy of the test window program at `path`.
inline bool install_window_program(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::copy_file(TAVO_PLATFORM_TEST_WINDOW, path, std::filesystem::copy_options::overwrite_existing, error);
  return !error && ::chmod(path.c_str(), 0755) == 0;
}

class TestWindow {
 public:
  TestWindow(const std::string& display, const std::filesystem::path& program, const std::string& title,
             const std::string& instance, const std::string& klass, std::optional<std::uint32_t> pid = std::nullopt)
      : process_(args(program, title, instance, klass, pid), {{"DISPLAY", display}}, true) {
    if (const auto line = process_.read_line()) id_ = static_cast<xcb_window_t>(std::stoul(*line));
  }
  xcb_window_t id() const { return id_; }
  pid_t pid() const { return process_.pid(); }

 private:
  static std::vector<std::string> args(const std::filesystem::path& program, const std::string& title,
                                       const std::string& instance, const std::string& klass,
                                       std::optional<std::uint32_t> pid) {
    std::vector<std::string> a = {program.string(), "--title", title, "--instance", instance, "--class", klass};
    if (pid) {
      a.push_back("--pid");
      a.push_back(std::to_string(*pid));
    }
    return a;
  }
  ChildProcess process_;
  xcb_window_t id_ = 0;
};

// Talks to the display as a pager would.
class Pager {
 public:
  explicit Pager(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
    active_ = reply != nullptr ? reply->atom : 0;
    std::free(reply);
  }
  ~Pager() { xcb_disconnect(c_); }
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;

  // The window manager lists the window among its clients (_NET_CLIENT_LIST).
  bool managed(xcb_window_t window) const {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 16, "_NET_CLIENT_LIST"), nullptr);
    bool found = false;
    if (atom != nullptr) {
      xcb_get_property_reply_t* reply =
          xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
      if (reply != nullptr) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i) found = found || ids[i] == window;
      }
      std::free(reply);
    }
    std::free(atom);
    return found;
  }

  // For failure messages.
  std::string describe(xcb_window_t window) const {
    std::string state = " gone";
    if (auto* attributes = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr)) {
      state = " map state " + std::to_string(attributes->map_state);
      std::free(attributes);
    }
    if (auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr)) {
      state += tree->parent == root_ ? ", child of the root" : ", reparented";
      std::free(tree);
    }
    return "window " + std::to_string(window) + (managed(window) ? " managed" : " not managed") + state +
           ", in front " + std::to_string(active_window());
  }

  xcb_window_t active_window() const {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, active_, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t window = 0;
    if (reply != nullptr && xcb_get_property_value_length(reply) == 4) {
      std::memcpy(&window, xcb_get_property_value(reply), 4);
    }
    std::free(reply);
    return window;
  }

  // Asks the window manager to put the window in front (source: a pager) and waits until it
  // did. The request is sent again while waiting: a window the manager has not taken on yet
  // ignores it, and openbox sometimes leaves a queued map request alone until another event
  // wakes it.
  bool activate(xcb_window_t window) {
    int tries = 0;
    return tavo_testing::wait_until([&] {
      if (active_window() == window) return true;
      if (tries++ % 10 == 0) send_activate(window);
      return false;
    });
  }

  // Asks the window manager to make the window full screen or to end that (source: a pager).
  void set_fullscreen(xcb_window_t window, bool on) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_WM_STATE");
    message.data.data32[0] = on ? 1 : 0;
    message.data.data32[1] = atom("_NET_WM_STATE_FULLSCREEN");
    message.data.data32[3] = 2;
    xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c_);
  }

  // Whether the window manager lists the full-screen state on the window.
  bool fullscreen(xcb_window_t window) const {
    const xcb_atom_t wanted = atom("_NET_WM_STATE_FULLSCREEN");
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
    bool found = false;
    if (reply != nullptr) {
      const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      const int count = xcb_get_property_value_length(reply) / 4;
      for (int i = 0; i < count; ++i) found = found || states[i] == wanted;
    }
    std::free(reply);
    return found;
  }

  // Writes the window into _NET_ACTIVE_WINDOW itself, as a window manager that still names a
  // window that went would have left it.
  void name_in_front(xcb_window_t window) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, active_, XCB_ATOM_WINDOW, 32, 1, &window);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // written before it returns
  }

  // Asks the window manager once to put the window in front, without waiting.
  void send_activate(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = active_;
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c_);
  }

  // Asks for a new size as a client of the window would.
  void resize(xcb_window_t window, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t size[] = {width, height};
    xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(c_);
  }

 private:
  xcb_atom_t atom(const char* name) const {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return result;
  }

  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
  xcb_atom_t active_ = 0;
};

// A private X server with openbox on it, its home a temporary folder; a test is skipped when
// either is not installed. A fixture's own SetUp returns at once when this one skipped or failed.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.display()) GTEST_SKIP() << "Xvfb is not installed";
    if (!find_program("openbox")) GTEST_SKIP() << "openbox is not installed";
    wm_.emplace(*server_.display(), dir_.path());
    ASSERT_TRUE(wm_->ready());
  }
  bool desktop_missing() const { return IsSkipped() || HasFatalFailure(); }

  tavo_testing::TempDir dir_;
  XServer server_;
  std::optional<WindowManager> wm_;
};

}  // namespace tavo_platform::testing
