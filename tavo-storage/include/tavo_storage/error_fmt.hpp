#pragma once
// Formats a StoreError as its display text ("{}", no format specs) in log lines and messages.
// Written against fmt's core header alone, so that every file that logs an error stays light.

#include <fmt/core.h>

#include "tavo_storage/error.hpp"

template <>
struct fmt::formatter<tavo_storage::StoreError> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  template <class Context>
  auto format(const tavo_storage::StoreError& e, Context& ctx) const {
    return fmt::format_to(ctx.out(), "{}", e.message());
  }
};
