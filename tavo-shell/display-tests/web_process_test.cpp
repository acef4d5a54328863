// The windows' pages share one web process: a window made after the first starts no process of
// its own. Needs a display; CTest runs it under xvfb-run.

#include <glib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tavo_shell/builder.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace tavo_shell {
namespace {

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

WindowConfig window(std::string label) {
  WindowConfig config;
  config.label = std::move(label);
  config.title = config.label;
  config.url = "about:blank";
  config.width = 300;
  config.height = 200;
  return config;
}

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
