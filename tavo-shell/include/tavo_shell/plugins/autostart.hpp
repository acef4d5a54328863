#pragma once
// Launch at login through an XDG autostart entry: <config>/autostart/<name>.desktop.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tavo_core/result.hpp"
#include "tavo_shell/plugin.hpp"

namespace tavo_shell::autostart {

class Autostart {
 public:
  // The entry starts the program with the arguments (for example "--background").
  Autostart(std::filesystem::path autostart_dir, std::string file_stem, std::string display_name,
            std::filesystem::path program, std::vector<std::string> args);

  tavo_core::Result<void, std::error_code> enable() const;
  tavo_core::Result<void, std::error_code> disable() const;  // no entry is no failure
  // An entry exists that the desktop starts at login (desktop_entry::starts_at_login).
  bool is_enabled() const;
  const std::filesystem::path& entry_file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::string display_name_;
  std::filesystem::path program_;
  std::vector<std::string> args_;
};

// Shell operations enable, disable, is_enabled of the group "autostart".
class AutostartPlugin : public Plugin {
 public:
  explicit AutostartPlugin(Autostart autostart) : autostart_(std::move(autostart)) {}
  std::string_view name() const override { return "autostart"; }
  std::string_view command_group() const override { return "autostart"; }
  void handle(App& app, const ShellCall& call, ReplyPtr reply) override;
  const Autostart& autostart() const { return autostart_; }

 private:
  Autostart autostart_;
};

}  // namespace tavo_shell::autostart
