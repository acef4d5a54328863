#include "tavo_app/state/change_bus_link.hpp"

#include <chrono>
#include <utility>

#include "tavo_app/services/invoiced_entries.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::state {

namespace {

constexpr std::chrono::milliseconds kPollInterval{100};
constexpr std::chrono::milliseconds kQuietPeriod{200};
constexpr std::chrono::milliseconds kPeriodicInterval{300'000};

}  // namespace

ChangeBusContext::ChangeBusContext(std::filesystem::path container,
                                   std::shared_ptr<const services::data::InvoicedEntryReader> reader,
                                   std::vector<std::string> invoiced_entry_ids)
    : container_(std::move(container)), reader_(std::move(reader)), invoiced_entry_ids_(std::move(invoiced_entry_ids)) {}

std::shared_ptr<ChangeBusContext> ChangeBusContext::load(
    std::filesystem::path container, std::shared_ptr<const services::data::InvoicedEntryReader> reader) {
  auto loaded = reader->load_invoiced_entry_ids(container);
  std::vector<std::string> ids;
  if (loaded) {
    ids = std::move(*loaded);
  } else {
    tavo_core::log::warn(kChangeBusLogTarget, "invoiced entries not read: {}", loaded.error());
  }
  return std::make_shared<ChangeBusContext>(std::move(container), std::move(reader), std::move(ids));
}

std::vector<std::string> ChangeBusContext::invoiced_entry_ids() const {
  std::lock_guard lock(mutex_);
  return invoiced_entry_ids_;
}

bool refresh_invoiced_entry_ids(ChangeBusContext& context) {
  auto loaded = context.reader_->load_invoiced_entry_ids(context.container_);
  if (!loaded) {
    tavo_core::log::warn(kChangeBusLogTarget, "invoiced entries not read, keeping the last known ones: {}",
                         loaded.error());
    return false;
  }
  std::lock_guard lock(context.mutex_);
  if (*loaded == context.invoiced_entry_ids_) return false;
  context.invoiced_entry_ids_ = std::move(*loaded);
  return true;
}

void change_handler(ChangeBusContext& context, const std::weak_ptr<AppState>& state) {
  if (!refresh_invoiced_entry_ids(context)) return;
  if (auto live = state.lock()) live->request_snapshot(true);
}

zarvo_graph::change_bus::Subscription connect_change_bus(std::shared_ptr<ChangeBusContext> context,
                                                         std::weak_ptr<AppState> state) {
  const zarvo_graph::change_bus::ChangeBus bus(context->container());
  return bus.subscribe(kPollInterval, kQuietPeriod, kPeriodicInterval,
                       [context = std::move(context), state = std::move(state)] { change_handler(*context, state); });
}

}  // namespace tavo_app::state
