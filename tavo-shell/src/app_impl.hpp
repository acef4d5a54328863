#pragma once
// The shell's state behind App, with the toolkit's types. Only the shell's sources see it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tavo_shell/access.hpp"
#include "tavo_shell/app.hpp"
#include "tavo_shell/assets.hpp"
#include "tavo_shell/dispatch.hpp"
#include "tavo_shell/main_thread.hpp"
#include "tavo_shell/plugin.hpp"

namespace tavo_shell {

inline constexpr std::string_view kLogTarget = "tavo_shell";

struct WindowState {
  App::Impl* impl = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  // The address of the page the view shows: set when a load is committed, so a page that is
  // only being requested never speaks for the page still showing.
  std::string committed_uri;
  std::set<std::string, std::less<>> listened;  // events the page subscribed to
  Size last_size;
  Position last_position;
  bool focused = false;
  // The X server has mapped the window (with a window manager: framed and shown it). GTK counts
  // a top-level window mapped as soon as it is shown, before the window manager has taken it.
  bool on_screen = false;
};

// What the main-thread handle shares. `app` is dereferenced only on the main thread and only
// while `closed` is false.
struct MainThread::State {
  ~State();
  GMainContext* context = nullptr;
  std::thread::id main_thread;
  App* app = nullptr;
  std::mutex mutex;  // orders posts against the close
  std::atomic<bool> closed{false};
};

// The handle's state for the application on the calling (main) thread.
std::shared_ptr<MainThread::State> open_main_thread(App& app);
// Refuses every later post and drops queued work; main thread, when the loop has ended.
void close_main_thread(MainThread::State& state);

struct App::Impl {
  // The handle outlives the application: whatever way the run ends, it is closed here.
  ~Impl() { close_main_thread(*main_state); }

  StartInfo start;
  std::thread::id main_thread;
  std::string name;
  std::string identifier;
  std::string version;
  bool automation = false;
  std::vector<std::shared_ptr<Plugin>> plugins;
  std::shared_ptr<const AssetProvider> assets;
  std::shared_ptr<const AccessControl> access;
  std::shared_ptr<Dispatcher> dispatcher;
  std::function<void(App&, RunEvent&)> run_handler;
  std::function<void(App&, WindowEvent&)> window_handler;

  App app{this};
  std::shared_ptr<MainThread::State> main_state = open_main_thread(app);
  MainThreadPtr main = std::make_shared<const MainThread>(main_state);
  WebKitWebContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::map<std::string, std::unique_ptr<WindowState>, std::less<>> windows;
  std::vector<std::string> creation_order;
  std::multimap<std::string, std::function<void(const std::string&)>> native_listeners;
  std::optional<int> exit_code;
  bool loop_ended = false;
  bool events_cleared_pending = false;

  WindowState* find(std::string_view label) const;
  void dispatch_run_event(RunEvent& event);
  void dispatch_window_event(WindowEvent& event);
  void handle_exit_request(std::optional<int> code);
  void schedule_events_cleared();
  void deliver_event(WindowState& w, std::string_view event, const std::string& payload_json);
  void emit_local(std::string_view target_label, std::string_view event, const std::string& payload_json);
};

// The page API script for a window.
std::string page_api_script(std::string_view label);
// Registers the asset scheme on the context.
void register_asset_scheme(App::Impl& impl);
// Handles one message of the page API (main thread).
void handle_page_message(WindowState& w, JSCValue* value, WebKitScriptMessageReply* reply);
// Shell operations of the groups the shell answers itself: window, event, app, webview.
bool handle_builtin_call(App::Impl& impl, const ShellCall& call, const ReplyPtr& reply);

}  // namespace tavo_shell
