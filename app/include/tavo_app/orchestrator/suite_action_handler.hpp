#pragma once
// The application's side of the suite actions: timers started and stopped, entries added and
// edited, projects created, each through the store or the timer orchestration with the
// webhooks and the snapshot after its own writes. Holds the application state only weakly:
// once it is gone every operation fails with "Tavo is shutting down".
//
// Threads: any, several at once (the suite action worker's thread and command threads).

#include <memory>

#include "tavo_zarvo/worker/handler.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator {

class AppActionHandler final : public tavo_zarvo::worker::SuiteActionHandler {
 public:
  explicit AppActionHandler(std::weak_ptr<const state::AppState> state) : state_(std::move(state)) {}

  tavo_zarvo::worker::HandlerResult<std::vector<tavo_core::Project>> list_active_projects() const override;
  tavo_zarvo::worker::HandlerResult<std::vector<tavo_core::Client>> list_active_clients() const override;
  tavo_zarvo::worker::HandlerResult<std::vector<std::optional<std::string>>> running_timer_project_names()
      const override;
  tavo_zarvo::worker::HandlerResult<void> open_panel() const override;
  tavo_zarvo::worker::HandlerResult<std::string> start_timer(const std::string& project_id,
                                                             const std::string& description) const override;
  tavo_zarvo::worker::HandlerResult<std::string> start_parallel_timer(const std::string& project_id,
                                                                      const std::string& description) const override;
  tavo_zarvo::worker::HandlerResult<void> stop_timer(const std::string& entry_id) const override;
  tavo_zarvo::worker::HandlerResult<std::string> add_entry(const tavo_zarvo::worker::ActionNewEntry& entry) const override;
  tavo_zarvo::worker::HandlerResult<std::string> create_project(
      const tavo_zarvo::worker::ActionNewProject& project) const override;
  tavo_zarvo::worker::HandlerResult<std::string> edit_entry(const tavo_zarvo::worker::ActionEntryEdit& edit) const override;

 private:
  std::weak_ptr<const state::AppState> state_;
};

}  // namespace tavo_app::orchestrator
