#include "zarvo_graph/node_props.hpp"

namespace zarvo_graph {
namespace {

template <std::size_t N>
std::optional<std::size_t> position_of(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i)
    if (keys[i] == key) return i;
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> InvoiceProps::field_for_key(std::string_view key) { return position_of(kKeys, key); }
std::optional<std::size_t> CallProps::field_for_key(std::string_view key) { return position_of(kKeys, key); }

}  // namespace zarvo_graph
