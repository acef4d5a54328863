#include <chrono>

#include "tavo_app/links/deeplink.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/main/open_main.hpp"
#include "tavo_core/log.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_app::orchestrator::deeplink {

namespace {

constexpr auto kHighlightExpiryDelay = std::chrono::seconds(4);

std::shared_ptr<runtime::Runtime> runtime_of(const state::AppState& state, std::string_view what) {
  auto rt = state.host().runtime.lock();
  if (!rt) tavo_core::log::warn(kLogTarget, "{} not run: the runtime has stopped", what);
  return rt;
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
  deps.spawn = [](const state::AppState& state, std::function<void()> task) {
    auto rt = runtime_of(state, "deep link task");
    if (!rt) return;
    rt->spawn_blocking_then(std::move(task), [](runtime::JoinResult<void> done) {
      if (!done) tavo_core::log::error(kLogTarget, "deep link task: {}", done.error().message());
    });
  };
  deps.after_highlight = [](const state::AppState& state, std::function<void()> task) {
    if (auto rt = runtime_of(state, "entry highlight expiry")) rt->spawn_after(kHighlightExpiryDelay, std::move(task));
  };
  return deps;
}

LinkHandler program_link_handler() {
  auto links = std::make_shared<DeepLinks>(program_deep_link_deps());
  return [links](const std::shared_ptr<state::AppState>& state, const std::string& link) {
    auto rt = runtime_of(*state, "deep link");
    if (!rt) return;
    rt->spawn_ordered([links, weak = std::weak_ptr<state::AppState>(state), link] {
      if (auto alive = weak.lock()) links->handle_url(*alive, link);
    });
  };
}

}  // namespace tavo_app::orchestrator::deeplink
