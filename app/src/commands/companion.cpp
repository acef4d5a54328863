// The companion commands. Their handlers are not in this program yet.

#include "commands/ts_of.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/results.hpp"

namespace tavo_app::commands::companion {

namespace {

using enum Executor;

// What the page passes to these commands and gets back, typed by the C++ values their bodies will
// read and answer with; a text only where no C++ type describes the JSON.
constexpr ArgSignature kCompanionRevokeArgs[] = {{"id", wrap::ts_of<std::string>}};

constexpr CommandRow kRows[] = {
    {"companion_revoke", async_future, kMain, {kCompanionRevokeArgs, wrap::ts_of<ipc::CompanionStatus>}},
    {"companion_start_pairing", async_future, kMain, {{}, wrap::ts_of<ipc::PairingOffer>}},
    {"companion_status", async_future, kMain, {{}, wrap::ts_of<ipc::CompanionStatus>}},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::companion
