// The onboarding commands of the panel. Their handlers are not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::onboarding {

namespace {

using enum Executor;

constexpr CommandRow kRows[] = {
    {"onboarding_close", sync, kPanel},
    {"onboarding_complete_setup", blocking, kPanel},
    {"onboarding_reopen_setup", sync, kPanel},
    {"onboarding_set_phase", sync, kPanel},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::onboarding
