// The feedback command. Its handler is not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::feedback {

namespace {

using enum Executor;

constexpr CommandRow kRows[] = {
    {"send_feedback", async_future, kMain},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::feedback
