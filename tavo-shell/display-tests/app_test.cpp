// The shell's application object in the real toolkit: run events and their order, exit
// codes, windows by label, events across threads, dialogs, the clipboard and the one web
// process of the windows' pages. These tests need a display; CTest runs them under xvfb-run.

#include <gtk/gtk.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tavo_shell/builder.hpp"
#include "tavo_shell/plugins/clipboard.hpp"
#include "tavo_shell/plugins/dialog.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace tavo_shell {
namespace {

// Records the events a plugin sees, so the order against the builder's handler shows.
class RecordingPlugin : public Plugin {
 public:
  explicit RecordingPlugin(std::vector<std::string>& log) : log_(log) {}
  std::string_view name() const override { return "recording"; }
  void on_setup(App&) override { log_.push_back("plugin setup"); }
  void on_run_event(App&, RunEvent& event) override {
    if (event.kind == RunEventKind::exit_requested) log_.push_back("plugin exit requested");
    if (event.kind == RunEventKind::exit) log_.push_back("plugin exit");
  }

 private:
  std::vector<std::string>& log_;
};

WindowConfig window(std::string label) {
  WindowConfig config;
  config.label = std::move(label);
  config.title = config.label;
  config.url = "about:blank";
  config.width = 300;
  config.height = 200;
  return config;
}

StartInfo start() { return StartInfo{{"/bin/display-test"}, "/"}; }

TEST(ShellRun, ClosingTheLastWindowAsksToExitWithoutACodeAndAnExplicitExitCarriesItsCode) {
  std::vector<std::string> log;
  Builder builder;
  builder.plugin(std::make_shared<RecordingPlugin>(log))
      .setup([&](App& app) -> tavo_core::Result<void, std::string> {
        log.push_back("setup");
        if (auto made = app.create_window(window("main")); !made) return made;
        app.post([&app] { app.close("main"); });
        return {};
      })
      .on_window_event([&](App&, WindowEvent& event) {
        if (event.kind == WindowEventKind::close_requested) log.push_back("close requested " + event.label);
        if (event.kind == WindowEventKind::destroyed) log.push_back("destroyed " + event.label);
      })
      .on_run_event([&](App& app, RunEvent& event) {
        if (event.kind == RunEventKind::exit_requested) {
          log.push_back(event.exit_code ? "exit requested " + std::to_string(*event.exit_code) : "exit requested, no code");
          // Like a tray application: the last window going does not end the program.
          if (!event.exit_code) {
            event.prevent_exit = true;
            std::thread([&app] { app.request_exit(3); }).join();
          }
        }
        if (event.kind == RunEventKind::exit) log.push_back("exit");
      });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"plugin setup", "setup", "close requested main", "destroyed main",
                                           "plugin exit requested", "exit requested, no code", "plugin exit requested",
                                           "exit requested 3", "plugin exit", "exit"}));
}

TEST(ShellRun, APreventedCloseKeepsTheWindow) {
  bool still_there = false;
  Builder builder;
  builder
      .setup([&](App& app) -> tavo_core::Result<void, std::string> {
        if (auto made = app.create_window(window("main")); !made) return made;
        app.post([&app, &still_there] {
          app.close("main");
          still_there = app.has_window("main");
          app.request_exit(0);
        });
        return {};
      })
      .on_window_event([](App&, WindowEvent& event) {
        if (event.kind == WindowEventKind::close_requested) event.prevent_close = true;
      });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  EXPECT_TRUE(still_there);
}

TEST(ShellRun, WindowsAreKnownByLabel) {
  Builder builder;
  std::vector<std::string> labels;
  std::optional<bool> visible_after_hide;
  tavo_core::Result<void, std::string> duplicate;
  builder.setup([&](App& app) -> tavo_core::Result<void, std::string> {
    if (auto made = app.create_window(window("main")); !made) return made;
    auto hidden = window("mini");
    hidden.visible = false;
    if (auto made = app.create_window(hidden); !made) return made;
    duplicate = app.create_window(window("main"));
    labels = app.window_labels();
    EXPECT_EQ(app.is_visible("mini"), false);
    EXPECT_TRUE(app.show("mini"));
    EXPECT_EQ(app.is_visible("mini"), true);
    app.hide("main");
    visible_after_hide = app.is_visible("main");
    EXPECT_FALSE(app.show("nudge"));
    EXPECT_FALSE(app.size("nudge"));
    app.request_exit(0);
    return {};
  });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(labels, (std::vector<std::string>{"main", "mini"}));
  EXPECT_FALSE(duplicate);
  EXPECT_EQ(visible_after_hide, false);
}

TEST(ShellRun, EventsEmittedOnAnyThreadReachNativeListenersOnTheMainThread) {
  Builder builder;
  std::string received;
  bool on_main = false;
  const auto main_thread = std::this_thread::get_id();
  builder.setup([&](App& app) -> tavo_core::Result<void, std::string> {
    app.listen("tavo://snapshot", [&](const std::string& payload) {
      received = payload;
      on_main = std::this_thread::get_id() == main_thread;
      app.request_exit(0);
    });
    std::thread([&app] { app.emit("tavo://snapshot", R"({"revision": 7})"); }).detach();
    return {};
  });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(received, R"({"revision":7})");
  EXPECT_TRUE(on_main);
}

TEST(ShellRun, AFailedSetUpEndsTheRunWithItsText) {
  Builder builder;
  builder.setup([](App&) -> tavo_core::Result<void, std::string> { return tavo_core::err(std::string("no state")); });
  auto code = builder.run(start());
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error(), "no state");
}

TEST(ShellRun, APluginCanEndTheStartBeforeTheToolkit) {
  class Stopper : public Plugin {
   public:
    std::string_view name() const override { return "stopper"; }
    std::optional<int> on_start(const StartInfo&) override { return 0; }
  };
  bool set_up = false;
  Builder builder;
  builder.plugin(std::make_shared<Stopper>()).setup([&](App&) -> tavo_core::Result<void, std::string> {
    set_up = true;
    return {};
  });
  auto code = builder.run(start());
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
  EXPECT_FALSE(set_up);
}

// Answers the first dialog that appears, as a user would.
void answer_dialog_when_shown(GtkResponseType response) {
  g_timeout_add(20, [](gpointer data) -> gboolean {
    const auto answer = static_cast<GtkResponseType>(GPOINTER_TO_INT(data));
    GList* windows = gtk_window_list_toplevels();
    bool answered = false;
    for (GList* w = windows; w && !answered; w = w->next) {
      if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
        gtk_dialog_response(GTK_DIALOG(w->data), answer);
        answered = true;
      }
    }
    g_list_free(windows);
    return answered ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }, GINT_TO_POINTER(response));
}

TEST(ShellDialogs, AMessageDialogReportsTheAnswer) {
  std::vector<bool> answers;
  Builder builder;
  builder.setup([&](App& app) -> tavo_core::Result<void, std::string> {
    dialog::MessageDialog spec{"Tavo", "Quit now?", dialog::MessageKind::warning, dialog::Buttons::yes_no, "", "", {}};
    answer_dialog_when_shown(GTK_RESPONSE_YES);
    dialog::message(app, spec, [&app, &answers, spec](bool yes) {
      answers.push_back(yes);
      answer_dialog_when_shown(GTK_RESPONSE_NO);
      // The blocking form, from a worker thread, while the loop keeps running.
      std::thread([&app, &answers, spec] {
        const bool second = dialog::message_blocking(app, spec);
        app.post([&app, &answers, second] {
          answers.push_back(second);
          app.request_exit(0);
        });
      }).detach();
    });
    return {};
  });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

TEST(ShellDialogs, CustomButtonsAnswerWithTheirLabelsAndTheCloseBoxWithClosed) {
  using Answer = dialog::DialogAnswer;
  std::vector<Answer> answers;
  Builder builder;
  builder.setup([&](App& app) -> tavo_core::Result<void, std::string> {
    dialog::MessageDialog spec;
    spec.title = "Add meeting?";
    spec.message = "A link wants";
    spec.kind = dialog::MessageKind::warning;
    spec.custom_buttons = {"Decline", "Allow", "Cancel"};
    answer_dialog_when_shown(static_cast<GtkResponseType>(1));
    dialog::message_answer(app, spec, [&app, &answers, spec](Answer first) {
      answers.push_back(first);
      answer_dialog_when_shown(GTK_RESPONSE_DELETE_EVENT);
      dialog::message_answer(app, spec, [&app, &answers](Answer second) {
        answers.push_back(second);
        app.request_exit(0);
      });
    });
    return {};
  });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(answers, (std::vector<Answer>{{Answer::Kind::label, "Allow"}, {Answer::Kind::closed, ""}}));
}

TEST(ShellDialogs, AnOkButtonCanCarryItsOwnText) {
  std::string label;
  bool accepted = false;
  Builder builder;
  builder.setup([&](App& app) -> tavo_core::Result<void, std::string> {
    dialog::MessageDialog spec;
    spec.title = "Tavo kann nicht starten";
    spec.message = "Protokoll: /tmp/logs";
    spec.kind = dialog::MessageKind::error;
    spec.ok_label = "OK_Schließen";
    g_timeout_add(20, [](gpointer data) -> gboolean {
      GList* windows = gtk_window_list_toplevels();
      bool answered = false;
      for (GList* w = windows; w && !answered; w = w->next) {
        if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
        GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(w->data), GTK_RESPONSE_OK);
        *static_cast<std::string*>(data) = ok ? gtk_button_get_label(GTK_BUTTON(ok)) : "no OK button";
        gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_OK);
        answered = true;
      }
      g_list_free(windows);
      return answered ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }, &label);
    dialog::message(app, spec, [&app, &accepted](bool ok) {
      accepted = ok;
      app.request_exit(0);
    });
    return {};
  });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(label, "OK_Schließen");
  EXPECT_TRUE(accepted);
}

TEST(ShellClipboard, TextGoesInAndComesBack) {
  std::optional<std::string> back;
  Builder builder;
  builder.setup([&](App& app) -> tavo_core::Result<void, std::string> {
    clipboard::write_text("Tavo 0:42 — Kunde");
    clipboard::read_text([&](std::optional<std::string> text) {
      back = std::move(text);
      app.request_exit(0);
    });
    return {};
  });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(back, "Tavo 0:42 — Kunde");
}

namespace fs = std::filesystem;

// The processes below `root` whose name is the web process's (its name as /proc/<pid>/comm
// gives it, cut to 15 characters).
std::size_t web_processes_below(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  std::map<pid_t, std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    const auto open = text.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    names[pid] = text.substr(open + 1, close - open - 1);
    pid_t parent = 0;
    if (std::sscanf(text.c_str() + close + 2, "%*c %d", &parent) == 1) children.emplace(parent, pid);
  }
  std::size_t found = 0;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    if (pid != root && names[pid] == "WebKitWebProces") ++found;
    for (auto [at, end] = children.equal_range(pid); at != end; ++at) todo.push_back(at->second);
  }
  return found;
}

// The windows' pages share one web process: a window made after the first starts no process of
// its own.
TEST(ShellWebProcess, ThreeWindowsShareOneWebProcess) {
  tavo_testing::TempDir dir;
  const std::vector<std::string> labels{"main", "panel", "mini"};
  std::optional<std::size_t> web_processes;
  std::vector<std::string> failures;
  std::size_t drawn = 0;
  struct Deadline {
    App* app = nullptr;
    guint source = 0;
  } deadline;
  Builder builder;
  builder.setup([&](App& app) -> tavo_core::Result<void, std::string> {
    for (const auto& label : labels) {
      if (auto made = app.create_window(window(label)); !made) return made;
    }
    // A snapshot is drawn by the page's web process, so once every window's is back each page
    // has its process.
    for (const auto& label : labels) {
      app.snapshot_png(label, (dir.path() / (label + ".png")).string(), [&](tavo_core::Result<void, std::string> done) {
        if (!done) failures.push_back(done.error());
        if (++drawn < labels.size()) return;
        web_processes = web_processes_below(::getpid());
        app.request_exit(0);
      });
    }
    // The deadline of the whole test: the snapshots must be back well before it.
    deadline.app = &app;
    deadline.source = g_timeout_add_seconds(60, [](gpointer data) {
      auto* d = static_cast<Deadline*>(data);
      d->source = 0;
      d->app->request_exit(1);
      return G_SOURCE_REMOVE;
    }, &deadline);
    return {};
  });
  auto code = builder.run(StartInfo{{"/bin/display-test"}, "/"});
  if (deadline.source) g_source_remove(deadline.source);  // not left to fire in a later test's loop
  ASSERT_TRUE(code) << code.error();
  ASSERT_EQ(*code, 0) << "the snapshots did not come back in time";
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(web_processes, 1u);
}

}  // namespace
}  // namespace tavo_shell
