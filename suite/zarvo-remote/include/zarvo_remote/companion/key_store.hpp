#pragma once
// What the companion core needs of its surroundings: the credential store the application keeps
// its companion secrets in, and the clock. The application supplies both; tests replace them.
//
// Thread safety: the core calls both from any of its callers' threads at once, so an
// implementation is safe for concurrent use. Store operations block and are never called on a
// thread that must not wait.

#include <cstdint>
#include <optional>
#include <string>

#include "tavo_core/result.hpp"

namespace zarvo_remote::companion {

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // The stored text, none when there is no such entry, or the store's error text.
  virtual tavo_core::Result<std::optional<std::string>, std::string> get(const std::string& entry) = 0;
  virtual tavo_core::Result<void, std::string> set(const std::string& entry, const std::string& value) = 0;
  // A missing entry counts as removed.
  virtual tavo_core::Result<void, std::string> remove(const std::string& entry) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The current UTC time as whole Unix seconds.
  virtual std::int64_t now() const = 0;
};

// The system's wall clock.
class SystemClock final : public Clock {
 public:
  std::int64_t now() const override;
};

}  // namespace zarvo_remote::companion
