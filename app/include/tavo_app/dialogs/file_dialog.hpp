#pragma once
// The native file dialogs of the commands (restore a backup, the automatic-backup folder, a
// save location): one record describes the dialog; the shell's file chooser
// (GtkFileChooserNative, the desktop portal's where one runs) shows it attached to a window of
// the application, while the tray panel counts it as an open modal so that it stays.
//
// Threads: show_file_dialog and pick_save_location block their caller until the dialog closes
// and must not run on the GTK main thread (they answer none there); the dialog itself is made
// and answered on the main thread. dialog_parent_window runs on the main thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo_shell {
class App;
}
namespace tavo_app::shell {
class ShellControl;
}

namespace tavo_app::dialogs {

enum class FileDialogKind : std::uint8_t { Save = 0, OpenFile = 1, PickFolder = 2 };

// One file-type filter; extensions without the leading dot.
struct FileDialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogOptions {
  std::string title;  // already translated
  std::optional<std::filesystem::path> default_folder;
  std::optional<FileDialogFilter> filter;  // none: unfiltered
  std::optional<std::string> default_name;  // save dialogs
  FileDialogKind kind = FileDialogKind::OpenFile;
};

// The dialog's pattern of an extension in any letter case ("*.[cC][sS][vV]"): a name the
// program keeps because its extension matches in another case must be listed too.
std::string extension_pattern(std::string_view extension);

// The options with copies of the texts; no start folder and no proposed name.
FileDialogOptions file_dialog_options(FileDialogKind kind, std::string title, std::optional<FileDialogFilter> filter);

// The window a dialog attaches to: with a label, that window when it exists and is visible
// (else none; no other is tried); without, the surfaces' default parent (the focused or visible
// main window or panel). Empty for none.
std::string dialog_parent_window(const tavo_shell::App& app, std::optional<std::string_view> label);

// Shows the dialog and waits for it; the chosen path, none when cancelled, when the choice is
// no local path, or when the shell is gone. While the surfaces exist the panel gets the modal
// event +1 before and -1 after (also on a cancel).
std::optional<std::filesystem::path> show_file_dialog(shell::ShellControl& shell, std::optional<std::string_view> parent,
                                                      const FileDialogOptions& options);

// Where a save dialog starts: the user's Documents folder, else the home folder, else none.
std::optional<std::filesystem::path> save_start_folder();

// A save dialog with the title, filter and proposed name, started in save_start_folder.
std::optional<std::filesystem::path> pick_save_location(shell::ShellControl& shell,
                                                        std::optional<std::string_view> parent, std::string title,
                                                        std::string file_name,
                                                        std::optional<FileDialogFilter> filter);

}  // namespace tavo_app::dialogs
