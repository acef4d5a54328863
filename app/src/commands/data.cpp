// The backup commands and the reset of all entries.

#include <fmt/format.h>

#include <string>

#include "commands/wrappers.hpp"
#include "tavo_app/commands/backup_commands.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/services/suite_services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/backup/support.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::commands::data {

namespace {

constexpr std::string_view kLogTarget = "tavo_app::commands::data";

std::string debug_form(const std::optional<std::filesystem::path>& path) {
  return path ? fmt::format("Some({:?})", path->string()) : std::string("None");
}

// Deletes every time entry after a safety copy. The suite hears of exactly the entries the
// deleting transaction removed, so an entry another command wrote a moment before is not left
// behind in the suite store.
tavo_core::Result<void, std::string> reset_all_entries(const state::AppState& state,
                                                       const services::SuiteServices* suite,
                                                       tavo_storage::DatabaseSnapshotter& snapshotter) {
  const auto& store = state.store();
  if (auto listed = store.list_entries(); !listed) return tavo_core::err(state.store_error_text(listed.error()));
  auto reset = store.reset_all_entries(state.clock().utc_now(), snapshotter);
  if (!reset) {
    tavo_core::log::error(kLogTarget, "reset of all entries failed: {}", reset.error().message());
    return tavo_core::err(state.store_error_text(reset.error()));
  }
  tavo_core::log::warn(kLogTarget, "all time entries deleted ({}; safety copy {})", reset->deleted,
                       debug_form(reset->copy));
  state.clear_transient_state();
  if (!reset->ids.empty() && suite && suite->entries) suite->entries->remove_entries_and_reuplift(reset->ids);
  state.request_snapshot(true);
  return {};
}

constexpr auto kResetAllEntries = wrap::command(wrap::answer<void>, wrap::state);
Outcome body_reset_all_entries(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kResetAllEntries));
  tavo_storage::backup::StoreSnapshotter own_copy;
  tavo_storage::DatabaseSnapshotter& snapshotter = env.reset_snapshotter ? *env.reset_snapshotter : own_copy;
  const auto suite = std::get<0>(args)->suite();
  return kResetAllEntries.reply(reset_all_entries(*std::get<0>(args), suite ? &*suite : nullptr, snapshotter));
}

// The file dialogs need the shell.
tavo_core::Result<BackupDialogHost*, std::string> dialogs_of(const CommandEnv& env) {
  if (!env.backup_dialogs) return tavo_core::err(std::string("no file dialogs in this process"));
  return env.backup_dialogs.get();
}

constexpr auto kBackupCreate = wrap::command(wrap::answer<ipc::SavedPath>, wrap::state);
Outcome body_backup_create(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kBackupCreate));
  TAVO_ASSIGN_OR_RETURN(auto* dialogs, dialogs_of(env));
  auto done = backup_create(*std::get<0>(args), *dialogs);
  if (!done) return wrap::rejection(done.error());
  return kBackupCreate.reply(ipc::SavedPath{*done});
}

constexpr auto kBackupPickFile = wrap::command(wrap::answer<std::optional<ipc::BackupFileInfo>>, wrap::state);
Outcome body_backup_pick_file(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kBackupPickFile));
  TAVO_ASSIGN_OR_RETURN(auto* dialogs, dialogs_of(env));
  return kBackupPickFile.reply(backup_pick_file(*std::get<0>(args), *dialogs));
}

constexpr auto kBackupRestore = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("path"),
                                              wrap::opt<std::string>("password"));
Outcome body_backup_restore(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kBackupRestore));
  auto& [state, path, password] = args;
  EngineRestorer restorer;
  return kBackupRestore.reply(backup_restore(*state, restorer, std::filesystem::path(path), password));
}

constexpr auto kBackupChooseFolder = wrap::command(wrap::answer<std::optional<std::string>>, wrap::state);
Outcome body_backup_choose_folder(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kBackupChooseFolder));
  TAVO_ASSIGN_OR_RETURN(auto* dialogs, dialogs_of(env));
  return kBackupChooseFolder.reply(backup_choose_folder(*std::get<0>(args), *dialogs));
}

// An empty or missing password turns sealing off.
constexpr auto kBackupSetPassword = wrap::command(wrap::answer<void>, wrap::state, wrap::opt<std::string>("password"));
Outcome body_backup_set_password(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kBackupSetPassword));
  auto& [state, password] = args;
  return kBackupSetPassword.reply(backup_set_password(*state, password));
}

using enum Executor;

constexpr CommandRow kRows[] = {
    {"backup_choose_folder", blocking, kMain, kBackupChooseFolder.signature(), body_backup_choose_folder},
    {"backup_create", blocking, kMain, kBackupCreate.signature(), body_backup_create},
    {"backup_pick_file", blocking, kMain, kBackupPickFile.signature(), body_backup_pick_file},
    {"backup_restore", blocking, kMain, kBackupRestore.signature(), body_backup_restore},
    {"backup_set_password", blocking, kMain, kBackupSetPassword.signature(), body_backup_set_password},
    {"reset_all_entries", blocking, kMain, kResetAllEntries.signature(), body_reset_all_entries},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::data
