#pragma once
// A plugin adds a service to the shell: it may end a start before the toolkit starts (a
// second instance), set itself up with the application, see every run event, and answer the
// shell operations of its group ("plugin:<group>|<operation>") that pages call.

#include <optional>
#include <string>
#include <string_view>

#include "tavo_shell/access.hpp"
#include "tavo_shell/app.hpp"
#include "tavo_shell/reply.hpp"

namespace tavo_shell {

struct ShellCall {
  std::string group;      // "window", "clipboard-manager", ...
  std::string operation;  // "set_size", "write_text", ...
  std::string args_json;
  CallSource source;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;

  // Before the toolkit starts, in registration order. An exit code ends the start there
  // (the later plugins, the set-up hook and the loop do not run).
  virtual std::optional<int> on_start(const StartInfo&) { return std::nullopt; }
  // After the toolkit started and before the set-up hook, in registration order.
  virtual void on_setup(App&) {}
  // Every run event, in registration order, before the builder's own run-event handler.
  virtual void on_run_event(App&, RunEvent&) {}
  // A window was made (and shown, unless made hidden), in registration order.
  virtual void on_window_created(App&, const std::string& /*label*/) {}

  // The group of shell operations this plugin answers; empty for none.
  virtual std::string_view command_group() const { return {}; }
  // An admitted call of this plugin's group, on the main thread.
  virtual void handle(App&, const ShellCall& call, ReplyPtr reply);
};

}  // namespace tavo_shell
