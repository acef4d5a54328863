// The what's-new media command. Its handler is not in this program yet.

#include "commands/ts_of.hpp"
#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::whats_new {

namespace {

using enum Executor;

// What the page passes to these commands and gets back, typed by the C++ values their bodies will
// read and answer with; a text only where no C++ type describes the JSON.
constexpr ArgSignature kWhatsNewMediaArgs[] = {{"version", wrap::ts_of<std::string>},
                                               {"file", wrap::ts_of<std::string>}};

constexpr CommandRow kRows[] = {
    {"whats_new_media", async_future, kMain, {kWhatsNewMediaArgs, "number[]"}},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::whats_new
