#include <chrono>
#include <mutex>
#include <thread>

#include "tavo_app/orchestrator/deeplink.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/surface/open_main.hpp"
#include "tavo_core/log.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_app::orchestrator::deeplink {

namespace {

void detached(std::string_view where, std::function<void()> task) {
  std::thread([where, task = std::move(task)] { runtime::run_guarded(where, task); }).detach();
}

}  // namespace

bool is_known_suite_meeting(std::string_view source, std::string_view external_id,
                            const std::filesystem::path& container) {
  if (source != "pelu") return false;
  namespace sqlite = zarvo_graph::sqlite;
  auto db = sqlite::Connection::open(zarvo_graph::core_store::projection_db_path(container, "pelu"),
                                     sqlite::Connection::Mode::read_only);
  if (!db) return false;
  auto statement = db->prepare("SELECT 1 FROM nodes WHERE urn = ?1");
  if (!statement) return false;
  const std::string urn = "zarvo:pelu/meeting/" + std::string(external_id);
  statement->bind(1, urn);
  auto row = statement->step();
  return row && *row;
}

DeepLinkDeps program_deep_link_deps() {
  DeepLinkDeps deps;
  // Agent tracking serves links when its handle does.
  deps.coordinator = [](const state::AppState& state) -> std::shared_ptr<AgentLinks> {
    const auto* agents = state.services().agents->get();
    return agents ? std::dynamic_pointer_cast<AgentLinks>(*agents) : nullptr;
  };
  // The suite sync's container, else the one the environment or the user's folders give.
  deps.suite_container = [](const state::AppState& state) -> std::optional<std::filesystem::path> {
    if (auto suite = state.suite()) return suite->container;
    auto found = zarvo_graph::core_store::container_dir();
    return found ? std::optional<std::filesystem::path>(*found) : std::nullopt;
  };
  deps.known_meeting = is_known_suite_meeting;
  deps.open_main = [](const state::AppState& state,
                      std::optional<std::string> route) -> tavo_core::Result<void, std::string> {
    // The program's shell handle is its shell control too.
    auto* control = dynamic_cast<shell::ShellControl*>(state.host().app.get());
    if (!control) return tavo_core::err(std::string("the shell is not running"));
    surface::main::MainRoute to;
    if (route) {
      to.page = ipc::MainPage::kunden;
      to.section = std::move(route);
    }
    return surface::open_main_route(*control, to);
  };
  deps.spawn = [](std::function<void()> task) { detached("deep link task", std::move(task)); };
  deps.after_highlight = [](std::function<void()> task) {
    detached("entry highlight", [task = std::move(task)] {
      std::this_thread::sleep_for(std::chrono::seconds(4));
      task();
    });
  };
  return deps;
}

LinkHandler program_link_handler() {
  auto links = std::make_shared<DeepLinks>(program_deep_link_deps());
  auto one_at_a_time = std::make_shared<std::mutex>();
  return [links, one_at_a_time](const std::shared_ptr<state::AppState>& state, const std::string& link) {
    std::thread([links, one_at_a_time, weak = std::weak_ptr<state::AppState>(state), link] {
      std::lock_guard lock(*one_at_a_time);
      auto alive = weak.lock();
      if (!alive) return;
      runtime::run_guarded("deep link", [&] { links->handle_url(*alive, link); });
    }).detach();
  };
}

}  // namespace tavo_app::orchestrator::deeplink
