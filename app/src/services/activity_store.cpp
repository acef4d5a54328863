#include "tavo_app/services/activity_store.hpp"

#include <string>
#include <utility>

#include "tavo_storage/store.hpp"

namespace tavo_app::services {

namespace {

constexpr std::int64_t kSampleKeepSeconds = 30 * 86400;  // what the store's prune keeps

class StoreActivityStore final : public tavo_platform::capture::ActivityStore {
 public:
  explicit StoreActivityStore(tavo_storage::Store store) : store_(std::move(store)) {}

  tavo_core::Result<void, std::string> insert(const tavo_platform::capture::ActivitySample& sample) override {
    auto stored = store_.insert_activity_sample(sample.app_bundle_id, sample.app_name, sample.window_title,
                                                sample.timestamp);
    if (!stored) return tavo_core::err(stored.error().message());
    return {};
  }

  tavo_core::Result<void, std::string> prune(tavo_core::Instant cutoff) override {
    // The store keeps 30 days before the instant it is given.
    auto pruned = store_.prune_activity_samples(*cutoff.plus_seconds(kSampleKeepSeconds));
    if (!pruned) return tavo_core::err(pruned.error().message());
    return {};
  }

 private:
  tavo_storage::Store store_;
};

}  // namespace

std::shared_ptr<tavo_platform::capture::ActivityStore> store_activity_store(const tavo_storage::Store& store) {
  return std::make_shared<StoreActivityStore>(store);
}

}  // namespace tavo_app::services
