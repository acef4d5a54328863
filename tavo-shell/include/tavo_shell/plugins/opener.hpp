#pragma once
// Opens URLs and files in the desktop's default handlers through GIO (argument lists, no
// shell). URLs only when they match one of the allowed patterns.

#include <filesystem>
#include <string>
#include <vector>

#include "tavo_core/glob.hpp"
#include "tavo_core/result.hpp"
#include "tavo_shell/plugin.hpp"

namespace tavo_shell::opener {

class Opener {
 public:
  // Patterns in glob syntax ("https://*"); one that does not compile fails here.
  static tavo_core::Result<Opener, std::string> create(const std::vector<std::string>& url_patterns);

  bool url_allowed(std::string_view url) const;
  // Refused with "Not allowed to open url <url>" unless allowed; otherwise the desktop's
  // message when no handler starts.
  tavo_core::Result<void, std::string> open_url(std::string_view url) const;
  // A file or folder with its default application (not under the URL patterns: the caller
  // decides which paths it opens).
  tavo_core::Result<void, std::string> open_path(const std::filesystem::path& path) const;
  // Shows the item in the file manager (FileManager1 on the session bus), else opens its folder.
  tavo_core::Result<void, std::string> reveal(const std::filesystem::path& path) const;

 private:
  std::vector<tavo_core::glob::Pattern> patterns_;
};

// Shell operations of the group "opener": open_url {url}, reveal_item_in_dir {path}.
class OpenerPlugin : public Plugin {
 public:
  explicit OpenerPlugin(Opener opener) : opener_(std::move(opener)) {}
  std::string_view name() const override { return "opener"; }
  std::string_view command_group() const override { return "opener"; }
  void handle(App& app, const ShellCall& call, ReplyPtr reply) override;
  const Opener& opener() const { return opener_; }

 private:
  Opener opener_;
};

}  // namespace tavo_shell::opener
