#pragma once
// Named threads for the platform probes: a spawn failure comes back as the system's text.

#include <pthread.h>

#include <string>
#include <system_error>
#include <thread>

#include "tavo_core/result.hpp"

namespace tavo_platform::threads {

template <class Body>
tavo_core::Result<std::thread, std::string> spawn_named(std::string name, Body body) {
  try {
    return std::thread([name = std::move(name), body = std::move(body)]() mutable {
      // The kernel keeps 15 characters of a thread's name.
      ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
      body();
    });
  } catch (const std::system_error& e) {
    return tavo_core::err(std::string(e.what()));
  }
}

}  // namespace tavo_platform::threads
