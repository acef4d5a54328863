// Zones read one by one from the zoneinfo folder: the same offsets as the date library's own
// zone list, one zone per name, and nothing outside the folder or that is not a zone file.
#include "tavo_core/zones.hpp"

#include <gtest/gtest.h>

#include <date/tz.h>

#include <chrono>
#include <string>

namespace tavo_core::zones {
namespace {

TEST(Zones, GiveTheOffsetsOfTheDateLibrarysZones) {
  for (const char* name : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu", "UTC", "Etc/GMT+5"}) {
    const date::time_zone* zone = find(name);
    ASSERT_NE(zone, nullptr) << name;
    EXPECT_EQ(zone->name(), name);
    EXPECT_EQ(find(name), zone) << "one zone per name";
    const date::time_zone* theirs = date::locate_zone(name);
    for (std::int64_t unix : {std::int64_t{0}, std::int64_t{1711846800}, std::int64_t{1729990800}, std::int64_t{4102444800}}) {
      const date::sys_seconds at{std::chrono::seconds{unix}};
      const auto ours = zone->get_info(at);
      const auto expected = theirs->get_info(at);
      EXPECT_EQ(ours.offset, expected.offset) << name << " at " << unix;
      EXPECT_EQ(ours.abbrev, expected.abbrev) << name << " at " << unix;
    }
  }
}

TEST(Zones, RefuseNamesThatAreNotZoneFiles) {
  for (const char* name : {"", "Not/AZone", "Europe", "Europe/", "/usr/share/zoneinfo/UTC", "../../../etc/passwd",
                           "Europe/../UTC", "./UTC", "zone.tab", "Europe//Berlin", "Europe/Berlin\n", "UTC "}) {
    EXPECT_EQ(find(name), nullptr) << "'" << name << "'";
  }
}

}  // namespace
}  // namespace tavo_core::zones
