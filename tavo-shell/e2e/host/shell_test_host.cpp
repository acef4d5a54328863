// A small program on the shell for the end-to-end tests: two windows ("main" and "mini")
// showing test pages from a test asset provider, an access table of a few test commands, a
// dispatcher that answers them, single instance, deep links, the opener and the clipboard. Every event the tests look
// for is written as one line to the file named by SHELL_TEST_HOST_LOG.

#include <glib-unix.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tavo_shell/automation.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_shell/plugins/clipboard.hpp"
#include "tavo_shell/plugins/deep_link.hpp"
#include "tavo_shell/plugins/opener.hpp"
#include "tavo_shell/plugins/single_instance.hpp"

namespace {

using nlohmann::json;
using namespace tavo_shell;

void log_line(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const char* path = std::getenv("SHELL_TEST_HOST_LOG");
  if (!path) return;
  std::ofstream out(path, std::ios::app);
  out << line << '\n';
}

constexpr const char* kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "connect-src 'self'; object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";

// The page asks one command granted to its window and one granted only to main, and shows
// both outcomes. An inline script would mark the page; the policy must keep it from running.
constexpr const char* kIndex = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>shell test</title>
<script type="module" src="/page.js"></script></head>
<body style="font: 20px sans-serif; background: #fff">
<h1 id="label">?</h1>
<p>echo: <span id="echo">pending</span></p>
<p>main only: <span id="main-only">pending</span></p>
<p>events: <span id="events"></span></p>
<p>inline: <span id="inline">blocked</span></p>
<script>document.getElementById('inline').textContent = 'ran';</script>
</body></html>)";

constexpr const char* kPageScript = R"(const shell = window.__tavoShell;
const label = shell ? shell.label : 'none';
document.getElementById('label').textContent = label;
const show = (id, text) => { document.getElementById(id).textContent = text; };
const record = (what, value) => shell.invoke('test_record', { what, value });
await shell.listen('second-start', (e) => {
  show('events', JSON.stringify(e.payload));
});
for (const name of ['tavo://snapshot', 'test://ping']) {
  await shell.listen(name, (e) => record('heard', name + ' ' + JSON.stringify(e.payload)));
}
try {
  const answer = await shell.invoke('test_echo', { text: 'hello from ' + label });
  show('echo', answer.echo + ' (' + answer.window + ')');
} catch (e) { show('echo', 'refused: ' + e); }
try {
  await shell.invoke('test_main_only', {});
  show('main-only', 'admitted');
} catch (e) { show('main-only', 'refused: ' + e); }
await record('main-only', document.getElementById('main-only').textContent);
try {
  await shell.invoke('plugin:clipboard-manager|write_text', { text: 'copied in ' + label });
  await record('clipboard', await shell.invoke('plugin:clipboard-manager|read_text'));
} catch (e) { await record('clipboard', 'refused: ' + e); }
try {
  await record('version', await shell.invoke('plugin:app|version'));
} catch (e) { await record('version', 'refused: ' + e); }
await record('inline', document.getElementById('inline').textContent);
await record('ready', label);
)";

// Waits (on the shell's worker thread) until the file named by SHELL_TEST_HOST_RELEASE
// exists, so a navigation to this page stays in flight as long as a test needs.
void wait_for_release() {
  const char* release = std::getenv("SHELL_TEST_HOST_RELEASE");
  if (!release) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::access(release, F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

class TestAssets final : public AssetProvider {
 public:
  std::optional<Asset> get(std::string_view path) const override {
    if (path == "slow.html") {
      log_line("asset slow.html requested");
      wait_for_release();
      return Asset{kIndex, "text/html", std::string(kPolicy)};
    }
    if (path.empty() || path == "index.html") return Asset{kIndex, "text/html", std::string(kPolicy)};
    if (path == "page.js") return Asset{kPageScript, "text/javascript", std::nullopt};
    return std::nullopt;
  }
};

// Which window may call what: "main" both test commands, "mini" only the echo; both may
// listen to events and report to the test.
class TestAccess final : public AccessControl {
 public:
  bool admits(std::string_view key, const CallSource& source) const override {
    static const std::map<std::string, std::set<std::string>, std::less<>> table = {
        {"test_echo", {"main", "mini"}},
        {"test_main_only", {"main"}},
        {"test_record", {"main", "mini"}},
        {"plugin:event|listen", {"main", "mini"}},
        {"plugin:clipboard-manager|write_text", {"main"}},
        {"plugin:clipboard-manager|read_text", {"main"}},
        {"plugin:app|version", {"main", "mini"}},
        {"plugin:event|emit", {"main", "mini"}},
        {"plugin:event|emit_to", {"main", "mini"}},
        {"plugin:window|set_size", {"main", "mini"}},
        {"plugin:window|set_position", {"main", "mini"}},
        {"test_probe", {"main", "mini"}},
    };
    // The probe's decisions are written down, with the page the shell names as the caller.
    if (key == "test_probe")
      log_line("access test_probe " + source.window_label + " " + source.page_url + " " +
               (source.local_origin ? "local" : "remote"));
    if (!source.local_origin) return false;
    auto it = table.find(key);
    return it != table.end() && it->second.count(source.window_label) > 0;
  }
  // As in the program: the "tavo://" events come from native code only.
  bool admits_page_event(std::string_view event, const CallSource&) const override {
    return event.substr(0, 7) != "tavo://";
  }
};

class TestDispatcher final : public Dispatcher {
 public:
  void dispatch(Invocation call, ReplyPtr reply) override {
    const json args = json::parse(call.args_json, nullptr, false);
    if (call.command == "test_echo") {
      reply->resolve(json{{"echo", args.value("text", "")}, {"window", call.source.window_label}}.dump());
    } else if (call.command == "test_main_only") {
      reply->resolve("\"ok\"");
    } else if (call.command == "test_probe") {
      reply->resolve("\"probed\"");
    } else if (call.command == "test_record") {
      log_line("page " + call.source.window_label + " " + args.value("what", "") + "=" + args.value("value", ""));
      reply->resolve("null");
    } else {
      reply->reject("unknown command " + call.command);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  StartInfo start;
  for (int i = 0; i < argc; ++i) start.args.emplace_back(argv[i]);
  char cwd[4096];
  start.working_dir = ::getcwd(cwd, sizeof cwd) ? cwd : "";

  Builder builder;
  builder.application("tavo-shell-test-host", "app.quabil.tavo-shell-test-host", "1.2.3")
      .automation_requested(automation_enabled(start.args))
      .assets(std::make_shared<TestAssets>())
      .access(std::make_shared<TestAccess>())
      .dispatcher(std::make_shared<TestDispatcher>())
      .plugin(std::make_shared<single_instance::SingleInstancePlugin>(
          "app.quabil.tavo-shell-test-host",
          [](App& app, const single_instance::Handover& handover) {
            json args(std::vector<std::string>(handover.args.begin() + (handover.args.empty() ? 0 : 1), handover.args.end()));
            log_line("second-instance args=" + args.dump() + " cwd=" + handover.working_dir);
            if (auto links = app.plugin<deep_link::DeepLinkPlugin>()) links->handle_arguments(app, handover.args);
            app.emit("second-start", json{{"args", args}}.dump());
          }))
      .plugin(std::make_shared<clipboard::ClipboardPlugin>())
      .plugin(std::make_shared<opener::OpenerPlugin>(opener::Opener::create({"mailto:*", "http://*", "https://*"}).value()))
      .plugin(std::make_shared<deep_link::DeepLinkPlugin>(
          std::vector<std::string>{"shelltest"},
          [](App&, const std::vector<std::string>& urls) {
            for (const auto& url : urls) log_line("deep-link " + url);
          }))
      .setup([](App& app) -> tavo_core::Result<void, std::string> {
        g_unix_signal_add(
            SIGTERM,
            [](gpointer data) -> gboolean {
              log_line("signal TERM");
              static_cast<App*>(data)->request_exit(0);
              return G_SOURCE_REMOVE;
            },
            &app);
        WindowConfig main;
        main.label = "main";
        main.title = "shell test: main";
        main.width = 640;
        main.height = 480;
        if (auto made = app.create_window(main); !made) return made;
        WindowConfig mini;
        mini.label = "mini";
        mini.title = "shell test: mini";
        mini.width = 320;
        mini.height = 240;
        if (auto made = app.create_window(mini); !made) return made;
        log_line("pid " + std::to_string(::getpid()) + (app.automation() ? " automation" : ""));
        return {};
      })
      .on_run_event([](App&, RunEvent& event) {
        if (event.kind == RunEventKind::exit) log_line("loop ended");
      });

  auto code = builder.run(std::move(start));
  if (!code) {
    std::fprintf(stderr, "shell test host: %s\n", code.error().c_str());
    return 101;
  }
  log_line("exit " + std::to_string(*code));
  return *code;
}
