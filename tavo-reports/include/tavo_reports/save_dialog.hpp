#pragma once
// The one prompt through which the exports ask where to write their file: the shell's native
// save dialog, started in the user's Documents folder, attached to the window that asked,
// holding the tray panel open while it is shown. The caller then writes the bytes with
// tavo_core::file_io::write_file_atomically (save_export does both).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "tavo_core/result.hpp"

namespace tavo_reports::save_dialog {

struct FileFilter {
  std::string name;                     // "CSV"
  std::vector<std::string> extensions;  // without dot: "csv"
};

// What the shell's save dialog is asked to show.
struct SaveRequest {
  std::string title;
  std::string file_name;  // the suggested name
  FileFilter filter;
  std::optional<std::filesystem::path> folder;  // where it starts; the dialog's own default when none
  std::optional<std::string> parent;            // label of the parent window; none for no parent
};

// The dialog's answer: a path, or a URL for dialogs that answer with one; none when cancelled.
using DialogAnswer = std::optional<std::variant<std::filesystem::path, std::string>>;

// The parts of the application the prompt needs: the shell's dialog service and the window
// surfaces. Called on the export command's worker thread, never on the GTK main thread; the
// implementation shows the dialog on the main thread and blocks the caller until it closes.
class ExportDialogHost {
 public:
  virtual ~ExportDialogHost() = default;
  virtual DialogAnswer show_save_dialog(const SaveRequest& request) = 0;
  // Whether the window surfaces are set up (the panel state machine exists).
  virtual bool surfaces_ready() = 0;
  // Adds `delta` to the panel's count of open modal dialogs (the panel stays while it is above 0).
  virtual void modal_dialogs(int delta) = 0;
  // Whether the window with this label exists and is visible (dialog_parent_window).
  virtual bool window_visible(std::string_view label) = 0;
  // The user's Documents folder and home folder; none when they do not resolve.
  virtual std::optional<std::filesystem::path> documents_folder() = 0;
  virtual std::optional<std::filesystem::path> home_folder() = 0;
};

// The Documents folder as `xdg-user-dir DOCUMENTS` reports it (run as a program, never through
// a shell); none when the tool is missing, fails or answers nothing or a relative path. A
// Documents folder that falls back to the home folder itself counts as resolved.
std::optional<std::filesystem::path> xdg_documents_folder();
// $HOME when it is an absolute path.
std::optional<std::filesystem::path> home_from_environment();

// The local path of a "file" URL with an empty host or "localhost"; none for any other URL.
std::optional<std::filesystem::path> local_path_of(std::string_view url);

// Shows the save dialog and returns the chosen path, none when cancelled (or answered with a
// URL that is no local file). Without a surface label the request comes from the panel: the
// panel is held open from before the dialog until after it. Blocks until the user answers.
std::optional<std::filesystem::path> ask_save_path(ExportDialogHost& host, std::optional<std::string_view> surface,
                                                   std::string title, std::string file_name, FileFilter filter);

// ask_save_path, then the bytes written atomically to the chosen path. A cancelled dialog
// writes nothing and gives none; a failed write gives the writer's error.
tavo_core::Result<std::optional<std::filesystem::path>, std::error_code> save_export(
    ExportDialogHost& host, std::optional<std::string_view> surface, std::string title, std::string file_name,
    FileFilter filter, std::string_view bytes);

}  // namespace tavo_reports::save_dialog
