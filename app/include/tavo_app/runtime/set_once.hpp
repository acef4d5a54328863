#pragma once
// A value made once per process (or once per owner) and never replaced: the first user runs the
// initialiser, users arriving meanwhile wait for it, and later users read the stored value
// without taking a lock. A second set leaves the first value and drops the new one.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tavo_app::once {

template <class T>
class SetOnce {
 public:
  SetOnce() = default;
  SetOnce(const SetOnce&) = delete;
  SetOnce& operator=(const SetOnce&) = delete;
  ~SetOnce() { delete ready_.load(std::memory_order_acquire); }

  // The stored value, or nullptr while nothing is set.
  const T* get() const { return ready_.load(std::memory_order_acquire); }
  T* get() { return ready_.load(std::memory_order_acquire); }

  // Stores the value unless one is stored already; true when this call stored it.
  bool set(T value) {
    bool stored = false;
    std::call_once(flag_, [&] {
      ready_.store(new T(std::move(value)), std::memory_order_release);
      stored = true;
    });
    return stored;
  }

  // The stored value, made by the initialiser when none is stored yet. Concurrent first users
  // wait until the one running initialiser is done; an initialiser that throws stores nothing.
  template <class F>
  T& get_or_init(F&& init) {
    if (T* value = get()) return *value;
    std::call_once(flag_, [&] { ready_.store(new T(std::forward<F>(init)()), std::memory_order_release); });
    return *get();
  }

 private:
  std::once_flag flag_;
  std::atomic<T*> ready_{nullptr};
};

}  // namespace tavo_app::once
