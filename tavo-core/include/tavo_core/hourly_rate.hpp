#pragma once
// The hourly rate as the user types it in the first-run set-up.

#include <optional>
#include <string_view>

namespace tavo_core {

inline constexpr double kMaxTypedHourlyRate = 1'000'000;

// A decimal number with "." or "," as the decimal mark (no thousands separators); nothing
// when blank, unreadable, not finite or above 1,000,000; a negative value gives 0.
std::optional<double> parse_hourly_rate_text(std::string_view text);

}  // namespace tavo_core
