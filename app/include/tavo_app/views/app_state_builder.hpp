#pragma once
// The snapshot builder of the running application: its sources are the application state
// with the services it holds, and the window surfaces once they exist. Its caches (the panel,
// the suite status, the unassigned entries) live in the application state.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_app/snapshot/parts.hpp"
#include "tavo_app/snapshot/suite_status.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::snapshot {

class AppStateSnapshots final : public SnapshotBuilder {
 public:
  // The update facts of the state's in-app updater; without it the installation shows none.
  using UpdateFactsOf = std::function<UpdateFacts(const state::AppState&)>;

  // `hook_check` tells whether an AI tool's hook set-up reports an error (agent tracking's
  // tool status check); without one no tool is reported broken.
  explicit AppStateSnapshots(RegistrySuiteProbes::HookCheck hook_check = {}, UpdateFactsOf update_facts = {});

  nlohmann::ordered_json build_snapshot(const state::AppState& state, std::uint64_t revision,
                                        std::uint64_t data_revision) override;
  // Written straight from the record, without a JSON value in between.
  std::string snapshot_text(const state::AppState& state, std::uint64_t revision,
                            std::uint64_t data_revision) override;
  // The record itself.
  ipc::AppSnapshot build(const state::AppState& state, std::uint64_t revision, std::uint64_t data_revision) const;

 private:
  RegistrySuiteProbes::HookCheck hook_check_;
  UpdateFactsOf update_facts_;
};

// The suite status is worked out anew at the next snapshot. Any thread.
void invalidate_suite_status(const state::AppState& state);

}  // namespace tavo_app::snapshot
