#pragma once
// The desktop clipboard, text only.

#include <functional>
#include <optional>
#include <string>

#include "tavo_shell/plugin.hpp"

namespace tavo_shell::clipboard {

// Main thread.
void write_text(std::string_view text);
void read_text(std::function<void(std::optional<std::string>)> done);

// Shell operations of the group "clipboard-manager": write_text {text}, read_text.
class ClipboardPlugin : public Plugin {
 public:
  std::string_view name() const override { return "clipboard-manager"; }
  std::string_view command_group() const override { return "clipboard-manager"; }
  void handle(App& app, const ShellCall& call, ReplyPtr reply) override;
};

}  // namespace tavo_shell::clipboard
