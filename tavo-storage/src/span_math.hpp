#pragma once
// Exact spans between instants in whole units, for the entry rules.

#include <cstdint>

#include "tavo_core/instant.hpp"

namespace tavo_storage::span_math {

// Whole milliseconds from `from` to `to`, the sub-millisecond rest dropped toward zero,
// saturated to the 64-bit range.
std::int64_t millis_between(const tavo_core::Instant& from, const tavo_core::Instant& to);
// Saturates to the signed 32-bit range.
std::int32_t saturate_to_int32(std::int64_t value);

}  // namespace tavo_storage::span_math
