#pragma once
// A value together with the mutex that guards it. The value is reached only through an
// accessor that holds the lock for as long as it lives, so no code can touch the value
// without the lock, nor keep the lock past its scope. Any thread.

#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>

namespace tavo_core {

template <class T, class Mutex>
class Guarded;

// A guarded value with its lock held (exclusive, or shared for a reader of a read-write
// lock). Only a Guarded makes one; it may name a type that is only declared.
template <class V, class Lock>
class Locked {
 public:
  V* operator->() const { return value_; }
  V& operator*() const { return *value_; }

 private:
  template <class, class>
  friend class Guarded;
  Locked(Lock lock, V* value) : lock_(std::move(lock)), value_(value) {}
  Lock lock_;
  V* value_;
};

template <class T, class Mutex = std::mutex>
class Guarded {
 public:
  using Access = Locked<T, std::unique_lock<Mutex>>;
  using SharedAccess = Locked<const T, std::shared_lock<Mutex>>;

  Guarded() = default;
  template <class... Args>
  explicit Guarded(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Access lock() const { return Access(std::unique_lock<Mutex>(mutex_), &value_); }
  // Readers of a read-write lock share it.
  SharedAccess lock_shared() const
    requires std::is_same_v<Mutex, std::shared_mutex>
  {
    return SharedAccess(std::shared_lock<Mutex>(mutex_), &value_);
  }

  // Runs the function with the value under the lock and returns what it returns.
  template <class F>
  decltype(auto) with(F&& use) const {
    std::unique_lock<Mutex> lock(mutex_);
    return std::forward<F>(use)(value_);
  }
  T copy() const {
    std::unique_lock<Mutex> lock(mutex_);
    return value_;
  }
  // Puts the new value in and hands the old one back, to be dropped after the lock is gone.
  T exchange(T value) const {
    std::unique_lock<Mutex> lock(mutex_);
    return std::exchange(value_, std::move(value));
  }

 private:
  // The guard is what is shared; the value changes only under the lock, also through a const
  // Guarded.
  mutable Mutex mutex_;
  mutable T value_{};
};

}  // namespace tavo_core
