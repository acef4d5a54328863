#pragma once
// The user's time zone as the store holds it.

namespace date {
class time_zone;
}  // namespace date

namespace tavo_storage {

// An IANA zone of the operating system's time-zone database.
using TimeZone = const date::time_zone*;

}  // namespace tavo_storage
