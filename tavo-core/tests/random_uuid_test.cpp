#include "tavo_core/random_uuid.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(RandomUuid, IsAVersionFourUuidInLowerCaseAndNewEachTime) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::string first = tavo_core::random_uuid_text();
  const std::string second = tavo_core::random_uuid_text();
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_TRUE(std::regex_match(second, form)) << second;
  EXPECT_NE(first, second);
}

}  // namespace
