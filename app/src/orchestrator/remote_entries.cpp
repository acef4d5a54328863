#include "tavo_app/orchestrator/remote_entries.hpp"

#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/orchestrator/webhooks.hpp"
#include "tavo_app/state/app_state.hpp"

namespace tavo_app::orchestrator {
namespace {

class StateRemoteEntryImporter final : public services::companion::RemoteEntryImporter {
 public:
  explicit StateRemoteEntryImporter(std::weak_ptr<const state::AppState> state) : state_(std::move(state)) {}

  void entry_imported(const tavo_storage::ImportedEntry& imported) override {
    const auto state = state_.lock();
    if (!state) return;
    dispatch_webhooks(*state, imported.changes);
    state->request_snapshot(true);
    const auto key = services::companion::remote_toast_key(imported.outcome);
    if (!key) return;
    // A panel that cannot be reached misses the notice; the entry is stored all the same.
    (void)state->host().alerts->emit_panel_toast(*state, ipc::ToastKind::error, *key,
                                                 {services::companion::remote_entry_span(imported.entry)});
  }

 private:
  std::weak_ptr<const state::AppState> state_;
};

}  // namespace

std::shared_ptr<services::companion::RemoteEntryImporter> remote_entry_importer(std::weak_ptr<const state::AppState> state) {
  return std::make_shared<StateRemoteEntryImporter>(std::move(state));
}

}  // namespace tavo_app::orchestrator
