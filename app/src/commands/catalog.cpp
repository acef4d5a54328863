// The catalog commands: listing, creating and changing clients and projects, archiving,
// restoring and deleting them through the suite catalog, and deleting a project with its
// entries. Their handlers are not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::catalog {

namespace {

using enum Executor;

constexpr CommandRow kRows[] = {
    {"create_client", sync, kMain},
    {"create_project", sync, kMain | kPanel},
    {"delete_client", sync, kMain},
    {"delete_project", sync, kMain},
    {"delete_project_and_entries", sync, kMain},
    {"ensure_internal_project", sync, kMain | kPanel},
    {"get_catalog", sync, kMain | kPanel},
    {"permanently_delete_client", sync, kMain},
    {"permanently_delete_project", sync, kNoWindow},
    {"project_delete_plan", sync, kMain},
    {"restore_client", sync, kMain},
    {"restore_project", sync, kMain},
    {"update_client", sync, kMain},
    {"update_project", sync, kMain},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::catalog
