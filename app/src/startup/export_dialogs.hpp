#pragma once
// The exports' save dialog over the running shell: the dialog and the window query are posted
// to the GTK main thread and the asking worker waits for their answer there; the panel's modal
// count goes to the window surfaces.
//
// Threads: every method is called on a command worker (the blocking pool), never on the main
// thread, which it would wait for.

#include <memory>

#include "startup/shell_host.hpp"
#include "tavo_reports/save_dialog.hpp"

namespace tavo_app::startup {

class ShellExportDialogs final : public tavo_reports::save_dialog::ExportDialogHost {
 public:
  explicit ShellExportDialogs(std::weak_ptr<ShellHost> host) : host_(std::move(host)) {}

  // Cancelled when the shell has closed or closes while the dialog is up.
  tavo_reports::save_dialog::DialogAnswer show_save_dialog(const tavo_reports::save_dialog::SaveRequest& request) override;
  bool surfaces_ready() override;
  void modal_dialogs(int delta) override;
  bool window_visible(std::string_view label) override;
  std::optional<std::filesystem::path> documents_folder() override;
  std::optional<std::filesystem::path> home_folder() override;

 private:
  std::weak_ptr<ShellHost> host_;
};

}  // namespace tavo_app::startup
