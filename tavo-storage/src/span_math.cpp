#include "span_math.hpp"

#include <limits>

namespace tavo_storage::span_math {

std::int64_t millis_between(const tavo_core::Instant& from, const tavo_core::Instant& to) {
  const __int128 nanos = static_cast<__int128>(to.unix_seconds() - from.unix_seconds()) * 1'000'000'000 +
                         (static_cast<__int128>(to.nanos()) - static_cast<__int128>(from.nanos()));
  const __int128 millis = nanos / 1'000'000;  // truncates toward zero
  if (millis > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (millis < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(millis);
}

std::int32_t saturate_to_int32(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace tavo_storage::span_math
