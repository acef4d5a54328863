#include "startup/backup_dialogs.hpp"

#include "tavo_app/dialogs/file_dialog.hpp"
#include "tavo_app/shell/shell_control.hpp"

namespace tavo_app::startup {

std::optional<std::filesystem::path> ShellBackupDialogs::choose(const commands::data::BackupDialogRequest& request) {
  using Kind = commands::data::BackupDialogRequest::Kind;
  const auto shell = shell_.lock();
  if (!shell) return std::nullopt;
  const auto kind = request.kind == Kind::Save       ? dialogs::FileDialogKind::Save
                    : request.kind == Kind::OpenFile ? dialogs::FileDialogKind::OpenFile
                                                     : dialogs::FileDialogKind::PickFolder;
  std::optional<dialogs::FileDialogFilter> filter;
  if (request.backup_filter) filter = dialogs::FileDialogFilter{"Tavo Backup", {"tavobackup"}};
  auto options = dialogs::file_dialog_options(kind, request.title, std::move(filter));
  if (request.kind == Kind::Save) {
    options.default_name = request.suggested_name;
    options.default_folder = dialogs::save_start_folder();
  }
  return dialogs::show_file_dialog(*shell, std::nullopt, options);
}

}  // namespace tavo_app::startup
