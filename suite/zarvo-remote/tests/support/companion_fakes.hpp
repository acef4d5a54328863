#pragma once
// A credential store in memory that fails on demand and counts its reads, and clocks the tests
// move by hand, for the companion core's tests.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "zarvo_remote/companion/companion.hpp"

namespace zarvo_remote::companion::fakes {

class MemoryKeyStore final : public KeyStore {
 public:
  tavo_core::Result<std::optional<std::string>, std::string> get(const std::string& entry) override {
    std::lock_guard lock(mutex_);
    ++reads;
    if (fail_reads) return tavo_core::err(std::string("store locked"));
    auto found = entries.find(entry);
    if (found == entries.end()) return std::optional<std::string>{};
    return std::optional<std::string>(found->second);
  }
  tavo_core::Result<void, std::string> set(const std::string& entry, const std::string& value) override {
    std::lock_guard lock(mutex_);
    if (fail_writes || refused.contains(entry)) return tavo_core::err(std::string("store refused"));
    entries[entry] = value;
    return tavo_core::ok;
  }
  tavo_core::Result<void, std::string> remove(const std::string& entry) override {
    std::lock_guard lock(mutex_);
    if (fail_writes) return tavo_core::err(std::string("store refused"));
    entries.erase(entry);
    return tavo_core::ok;
  }
  bool has(const std::string& entry) {
    std::lock_guard lock(mutex_);
    return entries.contains(entry);
  }

  std::map<std::string, std::string> entries;
  std::set<std::string> refused;  // entries whose set fails
  std::atomic<bool> fail_reads{false};
  std::atomic<bool> fail_writes{false};
  std::atomic<int> reads{0};

 private:
  std::mutex mutex_;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start) : now_(start) {}
  std::int64_t now() const override { return now_; }
  void set(std::int64_t now) { now_ = now; }

 private:
  std::atomic<std::int64_t> now_;
};

inline Key filled_key(std::uint8_t fill) {
  Key key{};
  key.fill(fill);
  return key;
}

// A steady clock that moves only when told.
struct ManualMonotonic {
  std::chrono::steady_clock::time_point at{};
  Monotonic source() {
    return [this] { return at; };
  }
};

}  // namespace zarvo_remote::companion::fakes
