// The GTK main thread only hands command bodies on, in the real toolkit and engine: while
// another process holds the suite's writer lock and a timer start waits for it, a page's
// get_snapshot and a window operation both answer and the window keeps drawing; and while the
// file manager is slow to show a file, get_snapshot answers all the same. Needs a display;
// CTest runs it under xvfb-run with a private session bus.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "state_fixture.hpp"
#include "tavo_app/commands/dispatch.hpp"
#include "tavo_app/context/app_context.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/views/app_state_builder.hpp"
#include "tavo_app/surface/dirty_flags.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_app::testing {
namespace {

using nlohmann::json;

// The real builder, remembering the threads it ran on.
class ThreadRecordingSnapshots final : public snapshot::SnapshotBuilder {
 public:
  nlohmann::ordered_json build_snapshot(const state::AppState& state, std::uint64_t revision,
                                        std::uint64_t data_revision) override {
    {
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    return inner.build_snapshot(state, revision, data_revision);
  }
  snapshot::AppStateSnapshots inner;
  std::mutex mutex;
  std::set<std::thread::id> threads;
};

class TestShell final : public shell::ShellControl {
 public:
  std::shared_ptr<state::AppState> registered_state() const override { return state; }
  std::shared_ptr<surface::Surface> surface() const override { return nullptr; }
  void request_exit(int) override {}
  tavo_core::Result<void, std::string> post_to_main(std::function<void(tavo_shell::App&)> work) override {
    return main->post(std::move(work));
  }
  bool on_main_thread() const override { return main->on_main_thread(); }
  std::shared_ptr<state::AppState> state;
  tavo_shell::MainThreadPtr main;  // set before the page makes its first call
};

class AcceptingRegistrar final : public tavo_storage::CatalogSourceRegistrar {
 public:
  zarvo_graph::GraphStatus register_catalog_source(const std::filesystem::path&, const std::filesystem::path&) override {
    return tavo_core::ok;
  }
};

// The page starts a timer, then asks for the snapshot and makes a window call, and reports
// each answer to the test as an event.
constexpr const char* kIndex = R"(<!doctype html><html><head><meta charset="utf-8">
<script type="module" src="/page.js"></script></head><body>main thread</body></html>)";
constexpr const char* kPageScript = R"(
const shell = window.__tavoShell;
const project = new URLSearchParams(location.search).get('project');
const report = (what, call) => call.then(
  (value) => shell.invoke('plugin:event|emit', { event: 'test://' + what, payload: { ok: true, value } }),
  (error) => shell.invoke('plugin:event|emit', { event: 'test://' + what, payload: { ok: false, value: String(error) } }));
report('timer', shell.invoke('start_timer',
  { request: { projectId: project, mode: 'replace', source: 'panel', backdateToUntracked: false } }));
report('snapshot', shell.invoke('get_snapshot'));
report('window', shell.invoke('plugin:window|is_visible'));
)";

// The main page starts a timer, then, once the test has queued a store call behind the
// suite's writer lock, reports unsaved input.
constexpr const char* kDirtyIndex = R"(<!doctype html><html><head><meta charset="utf-8">
<script type="module" src="/dirty.js"></script></head><body>dirty</body></html>)";
constexpr const char* kDirtyScript = R"(
const shell = window.__tavoShell;
const project = new URLSearchParams(location.search).get('project');
const report = (what, call) => call.then(
  (value) => shell.invoke('plugin:event|emit', { event: 'test://' + what, payload: { ok: true, value } }),
  (error) => shell.invoke('plugin:event|emit', { event: 'test://' + what, payload: { ok: false, value: String(error) } }));
report('timer', shell.invoke('start_timer',
  { request: { projectId: project, mode: 'replace', source: 'panel', backdateToUntracked: false } }));
await shell.listen('test://go', () => report('dirty', shell.invoke('main_set_dirty', { dirty: true })));
shell.invoke('plugin:event|emit', { event: 'test://listening', payload: null });
)";

// The main page asks to show a file in the file manager, then, once the file manager has the
// call, asks for the snapshot.
constexpr const char* kRevealIndex = R"(<!doctype html><html><head><meta charset="utf-8">
<script type="module" src="/reveal.js"></script></head><body>reveal</body></html>)";
constexpr const char* kRevealScript = R"(
const shell = window.__tavoShell;
const path = new URLSearchParams(location.search).get('path');
const report = (what, call) => call.then(
  (value) => shell.invoke('plugin:event|emit', { event: 'test://' + what, payload: { ok: true, value } }),
  (error) => shell.invoke('plugin:event|emit', { event: 'test://' + what, payload: { ok: false, value: String(error) } }));
await shell.listen('test://go', () => report('snapshot', shell.invoke('get_snapshot')));
report('reveal', shell.invoke('reveal_path', { path }));
)";

class TestAssets final : public tavo_shell::AssetProvider {
 public:
  std::optional<tavo_shell::Asset> get(std::string_view path) const override {
    const std::string policy = "default-src 'self'; script-src 'self'";
    if (path == "index.html") return tavo_shell::Asset{kIndex, "text/html", policy};
    if (path == "page.js") return tavo_shell::Asset{kPageScript, "text/javascript", std::nullopt};
    if (path == "dirty.html") return tavo_shell::Asset{kDirtyIndex, "text/html", policy};
    if (path == "dirty.js") return tavo_shell::Asset{kDirtyScript, "text/javascript", std::nullopt};
    if (path == "reveal.html") return tavo_shell::Asset{kRevealIndex, "text/html", policy};
    if (path == "reveal.js") return tavo_shell::Asset{kRevealScript, "text/javascript", std::nullopt};
    return std::nullopt;
  }
};

// Another process holding an exclusive flock(2) on the lock file until it is ended.
class LockHolder {
 public:
  LockHolder(const std::filesystem::path& lock_file, const std::filesystem::path& marker) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only system calls in the child of a threaded process.
      const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      const int note = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (note >= 0) ::close(note);
      for (;;) ::pause();
    }
  }
  ~LockHolder() { release(); }
  void release() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// A file manager on the session bus that holds every ShowItems call until it is let go: an
// opener that is slow to answer.
class SlowFileManager {
 public:
  SlowFileManager() {
    static constexpr const char* kInterface = R"(<node><interface name="org.freedesktop.FileManager1">
<method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup" direction="in"/></method>
</interface></node>)";
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus_) return;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer data) { static_cast<SlowFileManager*>(data)->held_ = invocation; },
        nullptr, nullptr, {}};
    object_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable,
                                                this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    owner_ = g_bus_own_name_on_connection(
        bus_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<SlowFileManager*>(data)->owned_ = true; },
        nullptr, this, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!owned_ && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  }
  ~SlowFileManager() {
    let_go();
    if (owner_) g_bus_unown_name(owner_);
    if (object_) g_dbus_connection_unregister_object(bus_, object_);
    if (bus_) g_object_unref(bus_);
  }
  bool owned() const { return owned_; }
  bool holding() const { return held_ != nullptr; }
  // Answers the held call (main thread).
  void let_go() {
    if (held_) g_dbus_method_invocation_return_value(held_, nullptr);
    held_ = nullptr;
  }

 private:
  GDBusConnection* bus_ = nullptr;
  guint object_ = 0;
  guint owner_ = 0;
  bool owned_ = false;
  GDBusMethodInvocation* held_ = nullptr;
};

// Runs the step on the main loop every `ms` milliseconds while it returns true.
void every(guint ms, std::function<bool()> step) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      new std::function<bool()>(std::move(step)), [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

class MainThreadStaysFree : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    // WebKit keeps its own data under the home and XDG folders: give it fresh ones.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      const auto folder = dir.path() / "home" / name;
      std::filesystem::create_directories(folder);
      env.emplace_back(std::make_unique<ScopedEnv>(name, folder.string()));
    }
    env.emplace_back(std::make_unique<ScopedEnv>("HOME", (dir.path() / "home").string()));

    project = add_project("Site");
    state.reset();
    auto loaded = state::AppState::load(state::Host{app, snapshots_, alerts, clock}, paths, [&] {
      state::LoadOptions options;
      options.providers.webhooks = webhooks;
      options.providers.foreground = foreground;
      options.providers.idle = idle;
      return options;
    }());
    ASSERT_TRUE(loaded) << loaded.error();
    state = *loaded;
    AcceptingRegistrar registrar;
    ASSERT_TRUE(state->store().attach_suite_container(container(), registrar));
    shell_->state = state;
  }

  std::filesystem::path container() const { return dir.path() / "suite"; }

  // Runs the shell with the real dispatcher and access table and one window of the label and
  // page (320 x 240, titled `title`); `started` runs in the set-up hook once the window exists.
  // The loop ends at the latest after a minute, with `timed_out` set.
  void run_window(const std::string& label, const std::string& title, const std::string& url,
                  const std::function<void(tavo_shell::App&)>& started) {
    auto table = context::acl::AccessTable::build();
    ASSERT_TRUE(table) << table.error();
    const auto access = std::make_shared<const context::acl::AccessTable>(std::move(table).value());
    commands::CommandEnv command_env{shell_, runtime_, nullptr, nullptr};
    tavo_shell::Builder builder;
    builder.application("tavo-main-thread-test", "app.quabil.tavo-main-thread-test", "0.0.0")
        .assets(std::make_shared<TestAssets>())
        .access(std::make_shared<context::TableAccess>(access))
        .dispatcher(std::make_shared<commands::InvokeDispatcher>(command_env))
        .setup([&](tavo_shell::App& app) -> tavo_core::Result<void, std::string> {
          tavo_shell::WindowConfig config;
          config.label = label;
          config.title = title;
          config.url = url;
          config.width = 320;
          config.height = 240;
          shell_->main = app.main_thread();
          if (auto made = app.create_window(config); !made) return made;
          started(app);
          every(60000, [this, &app] {
            timed_out = true;
            app.request_exit(1);
            return false;
          });
          return {};
        });
    auto code = builder.run(tavo_shell::StartInfo{{"/bin/main-thread-test"}, "/"});
    ASSERT_TRUE(code) << code.error();
  }

  bool timed_out = false;
  std::vector<std::unique_ptr<ScopedEnv>> env;
  std::string project;
  std::shared_ptr<ThreadRecordingSnapshots> snapshots_ = std::make_shared<ThreadRecordingSnapshots>();
  std::shared_ptr<TestShell> shell_ = std::make_shared<TestShell>();
  std::shared_ptr<runtime::Runtime> runtime_ = std::make_shared<runtime::Runtime>();
};

struct Answer {
  bool ok = false;
  json value;
  int frames = 0;  // tick callbacks seen when the answer came
};

// The page's report of one call.
Answer answer_of(const std::string& payload, int frames = 0) {
  const json parsed = json::parse(payload, nullptr, false);
  return Answer{parsed.value("ok", false), parsed.value("value", json()), frames};
}

gboolean count_frame(GtkWidget*, GdkFrameClock*, gpointer frames) {
  static_cast<std::atomic<int>*>(frames)->fetch_add(1);
  return G_SOURCE_CONTINUE;
}

TEST_F(MainThreadStaysFree, WhileAWriteWaitsForTheSuiteLockThePageIsAnsweredAndTheWindowDraws) {
  const auto marker = dir.path() / "lock-held";
  std::filesystem::create_directories(container());
  LockHolder holder(container() / "catalog.oslock", marker);
  ASSERT_TRUE(holder.started());
  ASSERT_TRUE(tavo_testing::wait_until([&] { return std::filesystem::exists(marker); }, std::chrono::seconds(10)));

  std::atomic<int> frames = 0;
  std::optional<Answer> timer, snapshot, window;
  int frames_at_both = -1;
  bool released = false;

  run_window("panel", "main-thread-panel", "index.html?project=" + project, [&](tavo_shell::App& app) {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      GtkWindow* w = GTK_WINDOW(item->data);
      if (g_strcmp0(gtk_window_get_title(w), "main-thread-panel") == 0) {
        gtk_widget_add_tick_callback(GTK_WIDGET(w), count_frame, &frames, nullptr);
      }
    }
    g_list_free(toplevels);

    const auto finish_when_done = [&] {
      if (snapshot && window && frames_at_both < 0) frames_at_both = frames.load();
      if (timer) app.request_exit(0);
    };
    const auto record = [&](std::optional<Answer>& slot) {
      return [&slot, &frames, finish_when_done](const std::string& payload) {
        slot = answer_of(payload, frames.load());
        finish_when_done();
      };
    };
    app.listen("test://timer", record(timer));
    app.listen("test://snapshot", record(snapshot));
    app.listen("test://window", record(window));
    // Once both answered, let the window draw some more frames with the lock still held,
    // then let the write go on.
    every(20, [&] {
      if (frames_at_both < 0 || frames.load() < frames_at_both + 10) return true;
      released = !timer.has_value();
      holder.release();
      return false;
    });
  });
  holder.release();
  ASSERT_FALSE(timed_out) << "no answer within the deadline";

  ASSERT_TRUE(snapshot && window && timer);
  EXPECT_TRUE(snapshot->ok) << snapshot->value;
  EXPECT_EQ(snapshot->value["revision"], 0);
  EXPECT_TRUE(window->ok) << window->value;
  EXPECT_EQ(window->value, true);
  // Both answered while the timer start still waited for the lock, and the window drew on.
  EXPECT_TRUE(released) << "the timer start answered before the lock was let go";
  EXPECT_GE(frames.load(), frames_at_both + 10);
  // The write went on once the lock was free.
  EXPECT_TRUE(timer->ok) << timer->value;
  EXPECT_EQ(running_count(), 1);
  // The store reads of the snapshot ran off the main thread.
  std::lock_guard lock(snapshots_->mutex);
  ASSERT_FALSE(snapshots_->threads.empty());
  EXPECT_EQ(snapshots_->threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(MainThreadStaysFree, WhileStoreCallsWaitForTheSuiteLockUnsavedInputIsReportedAtOnce) {
  const auto marker = dir.path() / "lock-held";
  std::filesystem::create_directories(container());
  LockHolder holder(container() / "catalog.oslock", marker);
  ASSERT_TRUE(holder.started());
  ASSERT_TRUE(tavo_testing::wait_until([&] { return std::filesystem::exists(marker); }, std::chrono::seconds(10)));
  surface::dirty_flags().main.exchange(false);

  std::optional<Answer> timer, dirty;
  std::atomic<bool> queued_call_done = false;
  bool lock_still_held = false;

  run_window("main", "main-thread-main", "dirty.html?project=" + project, [&](tavo_shell::App& app) {
    app.listen("test://timer", [&](const std::string& payload) {
      timer = answer_of(payload);
      app.request_exit(0);
    });
    app.listen("test://dirty", [&](const std::string& payload) {
      dirty = answer_of(payload);
      lock_still_held = !queued_call_done.load() && !timer.has_value();
      holder.release();
    });
    app.listen("test://listening", [&](const std::string&) {
      // A store call on the ordered executor that waits for the suite's writer lock, as a
      // sync store command does; then the page reports its unsaved input.
      runtime_->spawn_ordered([&, lock_file = container() / "catalog.oslock"] {
        const int fd = ::open(lock_file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
          (void)::flock(fd, LOCK_EX);
          ::close(fd);
        }
        queued_call_done = true;
      });
      app.emit("test://go", "null");
    });
  });
  holder.release();
  ASSERT_FALSE(timed_out) << "no answer within the deadline";
  ASSERT_TRUE(dirty) << "main_set_dirty was not answered while the queued store call waited";
  ASSERT_TRUE(timer);
  EXPECT_TRUE(dirty->ok) << dirty->value;
  EXPECT_TRUE(lock_still_held) << "main_set_dirty waited for the queued store call";
  EXPECT_TRUE(surface::dirty_flags().main.load());
  EXPECT_TRUE(timer->ok) << timer->value;
  EXPECT_TRUE(tavo_testing::wait_until([&] { return queued_call_done.load(); }, std::chrono::seconds(10)));
  surface::dirty_flags().main.exchange(false);
}

TEST_F(MainThreadStaysFree, WhileTheFileManagerIsSlowToShowAFileTheSnapshotIsAnswered) {
  SlowFileManager files;
  ASSERT_TRUE(files.owned());
  const auto shown = paths.data_dir / "shown.txt";
  std::filesystem::create_directories(paths.data_dir);
  std::FILE* file = std::fopen(shown.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);

  std::optional<Answer> reveal, snapshot;
  bool file_manager_held = false;

  run_window("main", "main-thread-reveal", "reveal.html?path=" + shown.string(), [&](tavo_shell::App& app) {
    app.listen("test://snapshot", [&](const std::string& payload) {
      snapshot = answer_of(payload);
      file_manager_held = files.holding() && !reveal.has_value();
      files.let_go();
      if (reveal) app.request_exit(0);
    });
    app.listen("test://reveal", [&](const std::string& payload) {
      reveal = answer_of(payload);
      if (snapshot) app.request_exit(0);
    });
    // The snapshot is asked for once the file manager holds the call.
    every(10, [&] {
      if (!files.holding()) return true;
      app.emit("test://go", "null");
      return false;
    });
  });
  ASSERT_FALSE(timed_out) << "no answer within the deadline";
  ASSERT_TRUE(snapshot && reveal);
  EXPECT_TRUE(snapshot->ok) << snapshot->value;
  EXPECT_TRUE(file_manager_held) << "get_snapshot waited for the file manager";
  EXPECT_TRUE(reveal->ok) << reveal->value;
}

}  // namespace
}  // namespace tavo_app::testing
