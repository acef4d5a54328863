// The day review commands. Their handlers are not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::review {

namespace {

using enum Executor;

constexpr CommandRow kRows[] = {
    {"accept_day_proposals", sync, kMain},
    {"get_day_review", sync, kMain},
    {"get_meeting_proposals", sync, kMain},
    {"set_day_proposal_dismissed", sync, kMain},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::review
