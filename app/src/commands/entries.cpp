// The entry commands: lists, search, reading and changing entries, the day timeline and
// backfill, saved filters and ignored entries. Their handlers are not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::entries {

namespace {

using enum Executor;

constexpr CommandRow kRows[] = {
    {"add_manual_entry", sync, kMain | kPanel},
    {"assign_entry", sync, kMain | kPanel},
    {"delete_entry", sync, kMain | kPanel},
    {"delete_saved_filter", sync, kMain},
    {"get_bucket_entries", sync, kMain},
    {"get_day_timeline", sync, kMain | kPanel},
    {"get_entry", sync, kMain | kPanel},
    {"get_project_entries", sync, kMain},
    {"list_entries", sync, kMain},
    {"list_ignored_entries", sync, kMain},
    {"list_saved_filters", sync, kMain},
    {"prepare_backfill", sync, kMain | kPanel},
    {"save_filter", sync, kMain},
    {"search_entries", sync, kNoWindow},
    {"set_entry_ignored", sync, kMain | kPanel},
    {"update_entry", async_future, kMain | kPanel},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::entries
