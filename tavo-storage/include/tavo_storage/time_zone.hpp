#pragma once
// The user's time zone as the store holds it.

#include <date/tz.h>

namespace tavo_storage {

// An IANA zone of the operating system's time-zone database.
using TimeZone = const date::time_zone*;

}  // namespace tavo_storage
