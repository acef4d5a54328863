#pragma once
// Formats a GraphError as its display text ("{}", no format specs) in log lines and messages.
// Written against fmt's core header alone, so that every file that logs an error stays light.

#include <fmt/core.h>

#include "zarvo_graph/error.hpp"

template <>
struct fmt::formatter<zarvo_graph::GraphError> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  template <class Context>
  auto format(const zarvo_graph::GraphError& e, Context& ctx) const {
    return fmt::format_to(ctx.out(), "{}", e.message());
  }
};
