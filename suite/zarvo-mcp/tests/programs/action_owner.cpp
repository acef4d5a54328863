// zarvo-mcp-action-owner: plays a sibling application that owns suite actions, for the action
// dispatcher's tests. Started as the dispatcher starts an owner (with "--background"), it
// writes how it was started into "owner-start.json" beside its executable (arguments, working
// folder, ZARVO_CONTAINER_DIR, parent, session, open descriptors), registers itself as ranvo in
// the container, holds that presence and runs the real action worker with the handler named
// in "owner-mode" beside it:
//   done    answers {"dialog":"Rechnung erstellt."} at once
//   slow    answers the same after 3 s
//   never   keeps the run until the program ends
//   late    registers only 2 s after its start, then answers at once
// Every start also appends a line to "owner-starts.log". It ends when "owner-stop" appears
// beside it, or after 60 s.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "start_record.hpp"
#include "tavo_core/file_io.hpp"
#include "zarvo_graph/action_worker.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/core_store/container.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_text(const fs::path& file) {
  auto text = tavo_core::file_io::read_file(file);
  return text ? std::string(*text) : std::string();
}

void record_start(const fs::path& folder, int argc, char** argv) {
  const nlohmann::json start = zarvo_mcp::testing::start_record(argc, argv);
  const fs::path target = folder / "owner-start.json";
  const fs::path partial = folder / "owner-start.json.part";
  if (tavo_core::file_io::write_file(partial, start.dump())) std::exit(1);
  fs::rename(partial, target);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path executable = fs::canonical("/proc/self/exe");
  const fs::path folder = executable.parent_path();
  record_start(folder, argc, argv);
  std::ofstream(folder / "owner-starts.log", std::ios::app) << ::getpid() << "\n";
  const auto container = zarvo_graph::core_store::container_dir();
  if (!container) return 1;
  const std::string mode = read_text(folder / "owner-mode");
  if (mode.starts_with("late")) std::this_thread::sleep_for(2s);
  auto presence =
      zarvo_graph::app_registry::AppRegistry(*container).register_app(zarvo_graph::SuiteApp::Ranvo, executable, "1.0");
  if (!presence) return 1;
  const auto stop_file = folder / "owner-stop";
  auto worker = zarvo_graph::action_worker::ActionWorker::create(
      *container, zarvo_graph::SuiteApp::Ranvo,
      [&](const std::string&, const std::string&) -> tavo_core::Result<std::string, std::string> {
        if (mode.starts_with("slow")) std::this_thread::sleep_for(3s);
        if (mode.starts_with("never"))
          while (!fs::exists(stop_file)) std::this_thread::sleep_for(20ms);
        return std::string(R"({"dialog":"Rechnung erstellt."})");
      });
  worker->start();
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(stop_file) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  worker->stop();
  return 0;
}
