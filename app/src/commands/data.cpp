// The backup commands and the reset of all entries. Their handlers are not in this program
// yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::data {

namespace {

using enum Executor;

constexpr CommandRow kRows[] = {
    {"backup_choose_folder", blocking, kMain},
    {"backup_create", blocking, kMain},
    {"backup_pick_file", blocking, kMain},
    {"backup_restore", blocking, kMain},
    {"backup_set_password", blocking, kMain},
    {"reset_all_entries", blocking, kMain},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::data
