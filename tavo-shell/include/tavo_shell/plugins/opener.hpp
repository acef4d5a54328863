#pragma once
// Opens URLs and files in the desktop's default handlers through GIO (argument lists, no
// shell). URLs only when they are RFC 3986 URIs that match one of the allowed patterns.
// Every launch and D-Bus call is asynchronous: the calling thread never waits for the
// desktop. Call the operations on the main thread; their completion runs there too.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/glob.hpp"
#include "tavo_core/result.hpp"
#include "tavo_shell/plugin.hpp"

namespace tavo_shell::opener {

// Whether the text is a URI by RFC 3986's grammar (scheme ":" hier-part ["?" query]
// ["#" fragment], percent escapes well-formed, an IP literal a valid IPv6 or IPvFuture form).
bool is_rfc3986_uri(std::string_view text);

// The end of an asynchronous operation: nothing, or the reason it failed.
using Done = std::function<void(tavo_core::Result<void, std::string>)>;

class Opener {
 public:
  // Patterns in glob syntax ("https://*"); one that does not compile fails here.
  static tavo_core::Result<Opener, std::string> create(const std::vector<std::string>& url_patterns);

  bool url_allowed(std::string_view url) const;
  // Refused with "Not allowed to open url <url>" unless the url is a URI the patterns allow.
  tavo_core::Result<void, std::string> check_url(std::string_view url) const;
  // Checks, then hands the url to its default handler; done gets the desktop's message when
  // no handler starts. A refusal is reported through done at once.
  void open_url(std::string_view url, Done done) const;
  // A URI that the caller has checked against an allow-list of its own (the patterns are not
  // asked); it must still be an RFC 3986 URI, else it is refused as open_url refuses.
  static void open_checked_uri(std::string_view uri, Done done);
  // A file or folder with its default application (not under the URL patterns: the caller
  // decides which paths it opens).
  static void open_path(const std::filesystem::path& path, Done done);
  // Shows the item in the file manager (FileManager1 on the session bus), else opens its folder.
  static void reveal(const std::filesystem::path& path, Done done);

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
