#include "zarvo_remote/companion/key_store.hpp"

#include <chrono>

namespace zarvo_remote::companion {

std::int64_t SystemClock::now() const {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace zarvo_remote::companion
