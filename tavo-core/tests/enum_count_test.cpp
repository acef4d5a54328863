#include "tavo_core/enum_count.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "tavo_core/webhook_event.hpp"

namespace tavo_core {
namespace {

enum class Three : std::uint8_t { a, b, c };
enum class One { only };
enum Plain : int { first, second };
enum class Gap { zero = 0, two = 2 };

// Checked by the compiler; the test only reports that it ran.
static_assert(enumerator_count<Three>() == 3);
static_assert(enumerator_count<One>() == 1);
static_assert(enumerator_count<Plain>() == 2);
static_assert(enumerator_count<Gap>() == 1);  // counting stops at the first gap
static_assert(enumerator_count<WebhookEvent::Value>() == WebhookEvent::kCount);
static_assert(one_entry_per_value<Three>(std::array<int, 3>{}));
static_assert(!one_entry_per_value<Three>(std::array<int, 2>{}));
static_assert(!one_entry_per_value<Three>(std::array<int, 4>{}));

TEST(EnumCount, CountsTheValuesFromZeroAtCompileTime) { EXPECT_EQ(enumerator_count<Three>(), 3u); }

}  // namespace
}  // namespace tavo_core
