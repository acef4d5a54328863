#pragma once
// The application's subscription to the suite's change bus: when another application of the
// suite changes the suite store (an invoice issued or cancelled), the ids of this
// application's invoiced entries are read again, and a change of them asks for a snapshot
// with the data-changed flag, so the windows lock and unlock those entries.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zarvo_graph/change_bus.hpp"

namespace tavo_app::services::data {
class InvoicedEntryReader;
}

namespace tavo_app::state {

class AppState;

inline constexpr std::string_view kChangeBusLogTarget = "tavo_app::orchestrator";

// The handler's context: the suite container, the reader of the invoice links, and the ids
// of the invoiced entries as last read, behind their own lock.
class ChangeBusContext {
 public:
  ChangeBusContext(std::filesystem::path container, std::shared_ptr<const services::data::InvoicedEntryReader> reader,
                   std::vector<std::string> invoiced_entry_ids);
  // Reads the ids once (service start); a suite store that cannot be read gives none, logged.
  static std::shared_ptr<ChangeBusContext> load(std::filesystem::path container,
                                                std::shared_ptr<const services::data::InvoicedEntryReader> reader);

  const std::filesystem::path& container() const { return container_; }
  std::vector<std::string> invoiced_entry_ids() const;

 private:
  friend bool refresh_invoiced_entry_ids(ChangeBusContext& context);
  std::filesystem::path container_;
  std::shared_ptr<const services::data::InvoicedEntryReader> reader_;
  mutable std::mutex mutex_;
  std::vector<std::string> invoiced_entry_ids_;
};

// Reads the ids again and replaces the held ones when they differ (same ids in the same order
// count as equal); true when they changed. A suite store that cannot be read keeps the ids
// last known, with a warning: an empty list would unlock every invoiced entry in the windows.
bool refresh_invoiced_entry_ids(ChangeBusContext& context);

// The subscription's handler: a change of the ids asks the state, while it lives, for a
// snapshot with the data-changed flag.
void change_handler(ChangeBusContext& context, const std::weak_ptr<AppState>& state);

// Subscribes to the change bus of the context's container (polled every 100 ms, handled once
// 200 ms passed without a further change, and every 300 s regardless). The subscription runs
// while the handle is kept; a thread that cannot start leaves a handle that watches nothing.
zarvo_graph::change_bus::Subscription connect_change_bus(std::shared_ptr<ChangeBusContext> context,
                                                         std::weak_ptr<AppState> state);

}  // namespace tavo_app::state
