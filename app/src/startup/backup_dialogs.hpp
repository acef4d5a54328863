#pragma once
// The backup commands' file dialogs over the running shell's file chooser.
//
// Threads: called on a command worker (the blocking pool), never on the main thread.

#include <memory>

#include "tavo_app/commands/backup_commands.hpp"

namespace tavo_app::shell {
class ShellControl;
}

namespace tavo_app::startup {

class ShellBackupDialogs final : public commands::data::BackupDialogHost {
 public:
  explicit ShellBackupDialogs(std::weak_ptr<shell::ShellControl> shell) : shell_(std::move(shell)) {}
  // Cancelled when the shell has closed.
  std::optional<std::filesystem::path> choose(const commands::data::BackupDialogRequest& request) override;

 private:
  std::weak_ptr<shell::ShellControl> shell_;
};

}  // namespace tavo_app::startup
