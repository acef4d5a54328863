#include "tavo_app/orchestrator/internal_area.hpp"

#include "tavo_app/state/app_state.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::orchestrator {

tavo_storage::StoreResult<tavo_storage::ClientAndProject> ensure_internal_area(const state::AppState& state) {
  const std::string client_name = state.translate_with_args("internal.client.name");
  const std::string project_name = state.translate_with_args("internal.project.name");
  return state.store().ensure_internal_area(client_name, project_name, state.clock().utc_now());
}

}  // namespace tavo_app::orchestrator
