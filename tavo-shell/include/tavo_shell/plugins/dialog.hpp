#pragma once
// Native dialogs: GTK message dialogs and the portal-aware file chooser. The callbacks run
// on the main thread; the blocking forms are for worker threads and must not be called on
// the main thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tavo_shell/plugin.hpp"

namespace tavo_shell::dialog {

enum class MessageKind { info, warning, error };
enum class Buttons { ok, ok_cancel, yes_no };

struct MessageDialog {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::info;
  Buttons buttons = Buttons::ok;
  std::string parent;  // window label; empty for none
  std::string ok_label;  // Buttons::ok: the button's text; the toolkit's own when empty
  // Buttons of the caller's own, in display order, in place of `buttons`; the last one takes
  // the place of the cancel button. Their texts are plain labels (no mnemonics).
  std::vector<std::string> custom_buttons;
};

// How a message dialog was closed: a plain answer, the label of a custom button, or closed
// without a button (close box, Escape).
struct DialogAnswer {
  enum class Kind { yes, no, ok, cancel, label, closed };
  Kind kind = Kind::closed;
  std::string label;  // Kind::label: the pressed button's text
  friend bool operator==(const DialogAnswer&, const DialogAnswer&) = default;
};

struct FileFilter {
  std::string name;                   // "CSV"
  std::vector<std::string> patterns;  // "*.csv"
};

struct FileDialog {
  enum class Mode { open_file, save_file, select_folder } mode = Mode::open_file;
  std::string title;
  std::string parent;                           // window label; empty for none
  std::optional<std::filesystem::path> folder;  // where the dialog starts
  std::string file_name;                        // save: the proposed name
  std::vector<FileFilter> filters;
};

// True for OK or Yes.
void message(App& app, const MessageDialog& dialog, std::function<void(bool accepted)> done);
// The same with the answer as the dialog reports it (custom buttons by their labels).
void message_answer(App& app, const MessageDialog& dialog, std::function<void(DialogAnswer)> done);
// The chosen path, nothing when cancelled.
void pick(App& app, const FileDialog& dialog, std::function<void(std::optional<std::filesystem::path>)> done);

bool message_blocking(App& app, const MessageDialog& dialog);
std::optional<std::filesystem::path> pick_blocking(App& app, const FileDialog& dialog);

// Shell operations of the group "dialog": message {title, message, kind, buttons}, open and
// save {title, defaultPath, directory, filters}.
class DialogPlugin : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  std::string_view command_group() const override { return "dialog"; }
  void handle(App& app, const ShellCall& call, ReplyPtr reply) override;
};

}  // namespace tavo_shell::dialog
