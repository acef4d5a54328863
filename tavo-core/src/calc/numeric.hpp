#pragma once
// Conversions of floating-point figures to whole numbers, shared by the calculations.

#include <cmath>
#include <cstdint>
#include <limits>

namespace tavo_core::calc::detail {

// The double nearest above the 64-bit range; every value at or past it saturates.
inline constexpr double kInt64Limit = 9223372036854775808.0;

// A whole-valued double to int64: not a number gives 0, values beyond the range saturate.
inline std::int64_t saturate_i64(double whole) {
  if (std::isnan(whole)) return 0;
  if (whole >= kInt64Limit) return std::numeric_limits<std::int64_t>::max();
  if (whole < -kInt64Limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(whole);
}

// Fraction dropped toward zero.
inline std::int64_t trunc_i64(double v) { return saturate_i64(std::trunc(v)); }
// Rounded to the nearest whole number, halves away from zero.
inline std::int64_t round_i64(double v) { return saturate_i64(std::round(v)); }
inline std::int64_t floor_i64(double v) { return saturate_i64(std::floor(v)); }
inline std::int64_t ceil_i64(double v) { return saturate_i64(std::ceil(v)); }

}  // namespace tavo_core::calc::detail
