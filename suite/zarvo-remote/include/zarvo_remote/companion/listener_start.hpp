#pragma once
// The companion handle's way of starting the phone listener: the suite listener itself.
// Includes Asio: for the sources that start the companion only.

#include "zarvo_remote/companion/companion_handle.hpp"

namespace zarvo_remote::companion {

ListenerStart suite_listener_start();

}  // namespace zarvo_remote::companion
