#pragma once
// The builder of the snapshot every window renders. The snapshot module implements it; the
// publisher only numbers, builds and emits.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::snapshot {

inline constexpr const char* kSnapshotEvent = "tavo://snapshot";

class SnapshotBuilder {
 public:
  virtual ~SnapshotBuilder() = default;
  // The snapshot's JSON form with its revision and data revision set. Never fails: a failed
  // store read is reported inside the snapshot.
  virtual nlohmann::ordered_json build_snapshot(state::AppState& state, std::uint64_t revision,
                                                std::uint64_t data_revision) = 0;
};

}  // namespace tavo_app::snapshot
