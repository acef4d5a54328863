// The what's-new media command. Its handler is not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::whats_new {

namespace {

using enum Executor;

// What the page passes to each command and gets back.
constexpr ArgSignature kWhatsNewMediaArgs[] = {{"version", "string"}, {"file", "string"}};

constexpr CommandRow kRows[] = {
    {"whats_new_media", async_future, kMain, {kWhatsNewMediaArgs, "number[]"}},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::whats_new
