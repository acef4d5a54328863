// The `app` part of zarvo-mcp-sibling: a suite application that owns actions, as the server's
// invoke_action meets it.
//   <program> app <container> <app> <script>   runs as the application until SIGTERM
//   <program> --background                      the same, as the server starts it: the app id
//                                               and script from "<program>.app" ({"app", "script"})
//                                               and the container as every suite program finds it
// Each start appends one JSON line to "<script>.starts": arguments, working folder,
// ZARVO_CONTAINER_DIR, pid, parent, session, process group and the open descriptors. It then
// registers the script's "actions" ([{"id", "title", "schema", "dispatch"}]), takes the
// application's presence and runs the real action worker. The script is read again for every
// run and every question, so a test may change it meanwhile:
//   "answers": {"<action id>": {"result": "<resultJSON text>"} | {"null": true} | {"error": "<text>"}
//               with an optional "delayMs"}; an action not listed answers its parameters;
//               "null" finishes the run with a NULL result, as an application of another make may,
//               and holds the worker's own answer back until the script is written again
//   "confirm": "allow" (the default) | "deny" | "never" (the question stays open)
// It ends after 120 s at the latest, so a test that fails does not leave it behind.

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "start_record.hpp"
#include "tavo_core/file_io.hpp"
#include "zarvo_graph/action_worker.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/change_bus.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace zarvo_mcp_sibling {
namespace {

namespace fs = std::filesystem;
namespace zg = zarvo_graph;
using namespace std::chrono_literals;

std::atomic<bool> g_app_stop{false};

nlohmann::json read_json(const fs::path& file) {
  auto text = tavo_core::file_io::read_file(file);
  if (!text) return nlohmann::json::object();
  auto parsed = nlohmann::json::parse(std::string(*text), nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

void log_start(const fs::path& script, int argc, char** argv) {
  const nlohmann::json start = zarvo_mcp::testing::start_record(argc, argv);
  std::ofstream(script.string() + ".starts", std::ios::app) << start.dump() << "\n" << std::flush;
}

// Finishes the running run of the action with a NULL result, as no worker of this suite writes it.
void finish_with_null(const fs::path& container, const std::string& action_id) {
  auto core = zg::core_store::CoreStore::open(container);
  if (!core) return;
  auto guard = core->lock_connection();
  if (!guard) return;
  auto update = guard->connection().prepare(
      "UPDATE action_queue SET state = 'done', resultJSON = NULL, "
      "updatedAt = strftime('%Y-%m-%d %H:%M:%f', 'now') WHERE actionId = ?1 AND state = 'running'");
  if (!update || !update->bind(1, action_id).run()) return;
  (void)zg::change_bus::ChangeBus(container).post();
}

tavo_core::Result<std::string, std::string> answer(const fs::path& container, const fs::path& script,
                                                   const std::string& action_id, const std::string& params) {
  const auto answers = read_json(script).value("answers", nlohmann::json::object());
  if (!answers.is_object() || !answers.contains(action_id)) return params;
  const auto& how = answers[action_id];
  if (how.contains("delayMs")) std::this_thread::sleep_for(std::chrono::milliseconds(how["delayMs"].get<int>()));
  if (how.contains("error")) return tavo_core::err(how["error"].get<std::string>());
  if (how.contains("null")) {
    std::error_code unreadable;
    const auto written = fs::last_write_time(script, unreadable);
    finish_with_null(container, action_id);
    // The worker stores its answer over the NULL, so it gets one only once the reader had time.
    while (!g_app_stop && fs::last_write_time(script, unreadable) == written) std::this_thread::sleep_for(20ms);
    return std::string("{}");
  }
  if (how.contains("result")) return how["result"].get<std::string>();
  return params;
}

std::vector<zg::ActionRegistration> script_actions(const nlohmann::json& script, zg::SuiteApp app) {
  std::vector<zg::ActionRegistration> actions;
  const auto listed = script.value("actions", nlohmann::json::array());
  for (const auto& a : listed)
    actions.push_back({a.value("id", ""), a.value("title", ""), a.value("schema", "{}"), a.value("dispatch", "{}"),
                       tavo_core::Instant::now(), app});
  return actions;
}

int run_app(const fs::path& container, zg::SuiteApp app, const fs::path& script) {
  std::signal(SIGTERM, [](int) { g_app_stop = true; });
  std::signal(SIGINT, [](int) { g_app_stop = true; });
  const fs::path executable = fs::canonical("/proc/self/exe");
  {
    auto core = zg::core_store::CoreStore::open(container);
    if (!core) return 1;
    const auto actions = script_actions(read_json(script), app);
    if (!actions.empty() && !core->register_actions(10s, actions)) return 1;
  }
  auto presence = zg::app_registry::AppRegistry(container).register_app(app, executable, "1.0");
  if (!presence) return 1;
  std::mutex held_mutex;
  std::vector<zg::action_worker::PendingConfirmation> held;
  auto worker = zg::action_worker::ActionWorker::create(
      container, app, [&](const std::string& action_id, const std::string& params) {
        return answer(container, script, action_id, params);
      });
  worker->set_confirmation_hook([&](zg::action_worker::PendingConfirmation question) {
    const auto confirm = read_json(script).value("confirm", std::string("allow"));
    if (confirm == "never") {
      const std::lock_guard lock(held_mutex);
      held.push_back(std::move(question));
      return;
    }
    question.answer(confirm == "allow");
  });
  worker->start();
  std::puts("running");
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (!g_app_stop && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  g_app_stop = true;
  worker->stop();
  return 0;
}

}  // namespace

int app_command(int argc, char** argv) {
  if (argc < 5) return 2;
  const auto app = zg::SuiteApp::parse(argv[3]);
  if (!app) return 2;
  log_start(argv[4], argc, argv);
  return run_app(argv[2], *app, argv[4]);
}

int background_start(int argc, char** argv) {
  const fs::path executable = fs::canonical("/proc/self/exe");
  const auto config = read_json(executable.string() + ".app");
  const auto app = zg::SuiteApp::parse(config.value("app", ""));
  const fs::path script = config.value("script", "");
  if (!app || script.empty()) return 2;
  log_start(script, argc, argv);
  const auto container = zg::core_store::container_dir();
  if (!container) return 1;
  return run_app(*container, *app, script);
}

}  // namespace zarvo_mcp_sibling
