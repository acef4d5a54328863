#pragma once
// Errors as values: an operation that can fail returns Result<T, E>, holding either its
// value or its error. GCC 12 has no std::expected; this is the small subset we use.

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tavo_core {

// Wraps an error so that Result<T, E> can be built from it even when T and E are alike.
template <class E>
struct Err {
  E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& e) {
  return Err<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  template <class U = T, std::enable_if_t<std::is_constructible_v<T, U&&>, int> = 0>
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}  // NOLINT
  template <class G, std::enable_if_t<std::is_constructible_v<E, G&&>, int> = 0>
  Result(Err<G> e) : v_(std::in_place_index<1>, std::move(e.error)) {}  // NOLINT

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { assert(has_value()); return std::get<0>(v_); }
  const T& value() const& { assert(has_value()); return std::get<0>(v_); }
  T&& value() && { assert(has_value()); return std::get<0>(std::move(v_)); }
  E& error() & { assert(!has_value()); return std::get<1>(v_); }
  const E& error() const& { assert(!has_value()); return std::get<1>(v_); }
  E&& error() && { assert(!has_value()); return std::get<1>(std::move(v_)); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class G, std::enable_if_t<std::is_constructible_v<E, G&&>, int> = 0>
  Result(Err<G> e) : e_(std::move(e.error)) {}  // NOLINT

  bool has_value() const { return !e_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const { assert(has_value()); }
  E& error() & { assert(!has_value()); return *e_; }
  const E& error() const& { assert(!has_value()); return *e_; }
  E&& error() && { assert(!has_value()); return std::move(*e_); }

 private:
  std::optional<E> e_;
};

// The success value of a Result<void, E>.
struct Ok {
  template <class E>
  operator Result<void, E>() const {  // NOLINT
    return Result<void, E>();
  }
};
inline constexpr Ok ok{};

}  // namespace tavo_core

#define TAVO_RESULT_CONCAT_INNER(a, b) a##b
#define TAVO_RESULT_CONCAT(a, b) TAVO_RESULT_CONCAT_INNER(a, b)

// Returns the error of a failed Result from the enclosing function (converted to its error type).
#define TAVO_TRY(expr)                                                  \
  do {                                                                  \
    auto&& tavo_try_result_ = (expr);                                   \
    if (!tavo_try_result_) return ::tavo_core::err(std::move(tavo_try_result_).error()); \
  } while (false)

// `TAVO_ASSIGN_OR_RETURN(auto row, read_row(...));` declares or assigns lhs from the value of a
// Result, or returns its error from the enclosing function.
#define TAVO_ASSIGN_OR_RETURN(lhs, expr) \
  TAVO_ASSIGN_OR_RETURN_IMPL(TAVO_RESULT_CONCAT(tavo_result_, __LINE__), lhs, expr)
#define TAVO_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr)                       \
  auto tmp = (expr);                                                    \
  if (!tmp) return ::tavo_core::err(std::move(tmp).error());            \
  lhs = std::move(tmp).value()
