#pragma once
// The one order of suite-action parameters that proposals show: the project first, then the
// client, a name, the day, the duration, start and end, the description, the timer mode, the
// billable flag, the hourly rate, the notes, and after them every other name.

#include <cstdint>
#include <string_view>

namespace zarvo_mcp::suite_intent {

// projectId 0, projectName 1, clientName 2, name 3, day 4, duration 5, start 6, end 7,
// description 8, mode 9, billable 10, hourlyRate 11, notes 12 (exact, case-sensitive); 100
// for every other name. Facts are ranked by the same function.
std::uint32_t param_rank(std::string_view name);

// By rank, then byte by byte (a prefix first); false both ways for equal names.
bool param_sorts_before(std::string_view a, std::string_view b);

}  // namespace zarvo_mcp::suite_intent
