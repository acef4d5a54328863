#pragma once
// The frozen-earnings backfill: every invoiced time entry without a frozen amount gets its
// earnings at that moment as its frozen amount, so an invoice keeps its figure when rates or
// rounding change later. Entries that have an amount are never selected again.

#include <cstdint>

#include "tavo_core/instant.hpp"
#include "tavo_storage/error.hpp"

namespace tavo_core::calc::earnings {
struct RoundingRule;
}

namespace tavo_storage {
class Store;
}

namespace tavo_storage::frozen {

// Runs in the guarded write frame on the store's connection (suite path when the store has a
// container); the entry's own client and project and the default rounding rule give the amount,
// a non-billable entry freezes 0. Notifies the listeners of time entries after a change and
// gives how many entries were frozen. Logs under tavo_storage::frozen.
StoreResult<std::int64_t> backfill_frozen_earnings(const Store& store, tavo_core::Instant now,
                                                   const tavo_core::calc::earnings::RoundingRule& default_rule);

}  // namespace tavo_storage::frozen
