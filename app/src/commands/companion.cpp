// The companion commands. Their handlers are not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::companion {

namespace {

using enum Executor;

// What the page passes to each command and gets back.
constexpr ArgSignature kCompanionRevokeArgs[] = {{"id", "string"}};

constexpr CommandRow kRows[] = {
    {"companion_revoke", async_future, kMain, {kCompanionRevokeArgs, "CompanionStatus"}},
    {"companion_start_pairing", async_future, kMain, {{}, "PairingOffer"}},
    {"companion_status", async_future, kMain, {{}, "CompanionStatus"}},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::companion
