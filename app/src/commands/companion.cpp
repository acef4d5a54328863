// The companion commands. Their handlers are not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::companion {

namespace {

using enum Executor;

constexpr CommandRow kRows[] = {
    {"companion_revoke", async_future, kMain},
    {"companion_start_pairing", async_future, kMain},
    {"companion_status", async_future, kMain},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::companion
