#pragma once
// The activity capture's view over the application's store.

#include <memory>

#include "tavo_platform/capture/activity_capture.hpp"

namespace tavo_storage {
class Store;
}

namespace tavo_app::services {

// A sample is stored as given; a prune removes exactly the samples before the cutoff.
std::shared_ptr<tavo_platform::capture::ActivityStore> store_activity_store(const tavo_storage::Store& store);

}  // namespace tavo_app::services
