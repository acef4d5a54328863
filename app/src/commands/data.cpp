// The backup commands and the reset of all entries. The backup commands' handlers are not in
// this program yet.

#include <fmt/format.h>

#include <string>

#include "commands/wrappers.hpp"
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

using enum Executor;

// The backup commands, whose bodies are not in this program yet.
// What the page passes to these commands and gets back, typed by the C++ values their bodies will
// read and answer with; a text only where no C++ type describes the JSON.
constexpr ArgSignature kBackupRestoreArgs[] = {{"path", wrap::ts_of<std::string>},
                                               {"password", wrap::ts_of<std::optional<std::string>>}};
constexpr ArgSignature kBackupSetPasswordArgs[] = {{"password", wrap::ts_of<std::string>}};

constexpr CommandRow kRows[] = {
    {"reset_all_entries", blocking, kMain, kResetAllEntries.signature(), body_reset_all_entries},
    // Their bodies are not in this program yet.
    {"backup_choose_folder", blocking, kMain, {{}, wrap::ts_of<std::optional<std::string>>}},
    {"backup_create", blocking, kMain, {{}, "{ path: string }"}},
    {"backup_pick_file", blocking, kMain, {{}, wrap::ts_of<std::optional<ipc::BackupFileInfo>>}},
    {"backup_restore", blocking, kMain, {kBackupRestoreArgs, wrap::ts_of<void>}},
    {"backup_set_password", blocking, kMain, {kBackupSetPasswordArgs, wrap::ts_of<void>}},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::data
