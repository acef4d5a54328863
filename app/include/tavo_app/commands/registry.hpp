#pragma once
// The one list of commands. Every command has one row, in the file of its group
// (app/src/commands/<group>.cpp): its name, where it runs, the windows whose pages may call
// it, the arguments the page passes and the answer it gets, and its body. The dispatcher's table and the access table are both built from these
// rows. A command whose body is not in this program yet still has its row, so the access
// table is whole; the dispatcher treats it as not known.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"
#include "tavo_shell/reply.hpp"

namespace tavo_app::shell {
class ShellControl;
}
namespace tavo_app::runtime {
class Runtime;
}
namespace tavo_app::surface {
class ToggleShortcut;
class SmallWindows;
}
namespace tavo_app::orchestrator::settings {
class SettingsEffects;
}
namespace tavo_app::orchestrator::nudge {
class NudgeActionHandler;
}
namespace tavo_app::services::suite {
class MeetingMatcher;
}
namespace tavo_storage {
class DatabaseSnapshotter;
}

namespace tavo_reports::save_dialog {
class ExportDialogHost;
}
namespace tavo_app::commands::data {
class BackupDialogHost;
}

namespace tavo_app::commands {

// Where a command runs. `sync` bodies run one after another, in the order their calls
// arrived, on the runtime's ordered executor; `async` bodies run as tasks on the async
// runtime; `blocking` bodies on its blocking pool. `dispatcher` bodies run at once in the
// dispatcher's call on the GTK main thread, so that no queued store work delays them: only
// bodies that swap a flag or post window work, and never wait.
enum class Executor { sync, async_future, blocking, dispatcher };

// The windows whose pages may call a command, as flags.
using WindowSet = std::uint8_t;
inline constexpr WindowSet kNoWindow = 0;
inline constexpr WindowSet kMain = 1;
inline constexpr WindowSet kPanel = 2;
inline constexpr WindowSet kMini = 4;
inline constexpr WindowSet kNudge = 8;
inline constexpr WindowSet kAllWindows = kMain | kPanel | kMini | kNudge;

// The labels of the windows in the set, in the order main, mini, nudge, panel.
std::vector<std::string_view> window_labels(WindowSet windows);

// One call as the dispatcher receives it; moved whole into the task that answers it.
struct InvokeCall {
  std::string command;
  std::string args_json = "{}";  // the argument object as JSON text
  bool bytes_payload = false;    // the call carried raw bytes instead of an object
  std::string window;            // the calling window's label
  tavo_shell::ReplyPtr reply;
};

// What commands receive besides their arguments. Interfaces of parts not built yet may be
// null; a command that needs one answers as not known until it is set. Bodies read it from
// any executor thread; the objects it points to say in their headers which threads may call
// them.
struct CommandEnv {
  std::shared_ptr<shell::ShellControl> app;  // the application handle and the state registry
  std::shared_ptr<runtime::Runtime> runtime;
  std::shared_ptr<surface::ToggleShortcut> shortcut;
  std::shared_ptr<orchestrator::settings::SettingsEffects> settings_effects;
  // The nudges' answers; none until the nudge windows exist.
  std::shared_ptr<orchestrator::nudge::NudgeActionHandler> nudge_actions = nullptr;
  // The suite sync's meeting matcher; none: the day review proposes no meetings.
  std::shared_ptr<const services::suite::MeetingMatcher> meetings = nullptr;
  // The safety copy of the reset of all entries; none: the store's own online copy.
  std::shared_ptr<tavo_storage::DatabaseSnapshotter> reset_snapshotter = nullptr;
  // The shell's save dialog for the exports; none in a process without windows.
  std::shared_ptr<tavo_reports::save_dialog::ExportDialogHost> export_dialogs = nullptr;
  // The backup commands' file dialogs; none in a process without windows.
  std::shared_ptr<commands::data::BackupDialogHost> backup_dialogs = nullptr;
  // The mini timer's and the nudge card's windows; none in a process without windows.
  std::shared_ptr<surface::SmallWindows> small_windows = nullptr;
};

// What a body gives: the answer as JSON text, or the one text the call is rejected with.
using Outcome = tavo_core::Result<std::string, std::string>;

// Decodes the call's arguments and runs the command's handler, on the thread its executor
// names. It never answers the call itself: the dispatcher answers once with what it returns,
// and with the task-failure text when an exception escapes it.
using CommandBody = Outcome (*)(const CommandEnv& env, const InvokeCall& call);
// Whether the parts a body needs are there; a command without them is not known.
using Availability = bool (*)(const CommandEnv& env);

// A TypeScript type of the page's side: derived from the C++ type a body decodes or answers with
// when the page's types are written, or, where no C++ type describes the JSON, a text as it
// stands.
class TsText {
 public:
  constexpr TsText() = default;
  constexpr TsText(const char* text) : text_(text) {}
  constexpr TsText(std::string_view text) : text_(text) {}
  constexpr explicit TsText(std::string (*derive)()) : derive_(derive) {}

  std::string text() const { return derive_ != nullptr ? derive_() : std::string(text_); }

 private:
  std::string_view text_ = "void";
  std::string (*derive_)() = nullptr;
};

// One argument as the page passes it: its JSON key, its TypeScript type, and, for an argument
// the page may leave out, the JSON text it sends in its place.
struct ArgSignature {
  std::string_view key;
  TsText ts;
  std::string_view fallback = {};  // empty: the page always passes it
};

// What the page's method of a command takes, in order, and the TypeScript type of its answer
// ("void" for null). The page's command table and method signatures are generated from it.
struct Signature {
  std::span<const ArgSignature> args = {};
  TsText result = "void";
};

// A body that answers after it has returned, from any thread, by calling `answer` exactly once:
// an async command whose work waits on something else (an HTTP answer) holds no thread meanwhile.
using LaterAnswer = std::function<void(const Outcome& outcome)>;
using LaterBody = void (*)(const CommandEnv& env, const InvokeCall& call, LaterAnswer answer);

struct CommandRow {
  std::string_view name;
  Executor executor;
  WindowSet windows;
  Signature signature;
  CommandBody body = nullptr;        // null: the command's handler is not in this program yet
  Availability available = nullptr;  // null: always, once there is a body
  LaterBody later = nullptr;         // instead of `body`, for an async command that answers later
};

// The rows of each group, each in its own file.
namespace app { std::span<const CommandRow> rows(); }
namespace catalog { std::span<const CommandRow> rows(); }
namespace companion { std::span<const CommandRow> rows(); }
namespace data { std::span<const CommandRow> rows(); }
namespace entries { std::span<const CommandRow> rows(); }
namespace feedback { std::span<const CommandRow> rows(); }
namespace integrations { std::span<const CommandRow> rows(); }
namespace nudge { std::span<const CommandRow> rows(); }
namespace onboarding { std::span<const CommandRow> rows(); }
namespace reports { std::span<const CommandRow> rows(); }
namespace review { std::span<const CommandRow> rows(); }
namespace suite { std::span<const CommandRow> rows(); }
namespace timers { std::span<const CommandRow> rows(); }
namespace webhooks { std::span<const CommandRow> rows(); }
namespace whats_new { std::span<const CommandRow> rows(); }

// Every group's rows in name order; made once, on first use, and read-only afterwards (any
// thread).
std::span<const CommandRow> command_table();

// The shortest and longest name in the table.
struct NameBounds {
  std::size_t shortest = 0;
  std::size_t longest = 0;
};
NameBounds name_bounds();

// The row of exactly this name (bytes compared), or null; allocates nothing.
const CommandRow* find_command(std::string_view name);

}  // namespace tavo_app::commands
