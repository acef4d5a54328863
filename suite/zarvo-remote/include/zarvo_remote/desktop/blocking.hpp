#pragma once
// Runs blocking work on a blocking executor and resumes the coroutine on its own executor. The work
// is taken by reference: GCC 12 destroys a coroutine's by-value parameter made from a temporary twice.

#include <asio/any_io_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace zarvo_remote::desktop {

template <class R>
asio::awaitable<R> run_blocking(asio::any_io_executor blocking, const std::function<R()>& work) {
  if constexpr (std::is_void_v<R>) {
    co_await asio::co_spawn(blocking, [&work]() -> asio::awaitable<void> { work(); co_return; }, asio::use_awaitable);
  } else {
    // The value travels in an optional: the value's own type need not be default-constructible.
    std::optional<R> out = co_await asio::co_spawn(
        blocking, [&work]() -> asio::awaitable<std::optional<R>> { co_return std::optional<R>(work()); },
        asio::use_awaitable);
    co_return std::move(*out);
  }
}

}  // namespace zarvo_remote::desktop
