#pragma once
// Command access control: the application's permission manifest and the access table that
// decides, for every call from a page, whether it may run. The application commands and their
// windows come from the command registry's rows. Built once with the context and read-only
// afterwards; any thread may read it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/glob.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::context::acl {

// One permission: the commands it allows and those it denies.
struct Permission {
  std::string identifier;  // "allow-add-manual-entry"
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct PermissionManifest {
  std::string name;
  std::vector<Permission> permissions;  // in command order, allow- before deny-
  std::vector<std::string> default_permissions;  // none
};

inline constexpr std::string_view kAppManifest = "__app-acl__";

enum class CallerOrigin { local, remote };

// Who may call a key: pages of an origin kind in windows (or web views) whose label matches.
struct Grant {
  CallerOrigin origin = CallerOrigin::local;
  std::vector<tavo_core::glob::Pattern> windows;
  std::vector<tavo_core::glob::Pattern> webviews;
};

struct Refusal {
  std::string text;  // "Command <key> not allowed by ACL"
};

class AccessTable {
 public:
  // Builds the table (key by key in ascending order, each pattern compiled once); fails when
  // a pattern does not compile.
  static tavo_core::Result<AccessTable, std::string> build();

  // The grants that admit the call, or the refusal.
  tavo_core::Result<std::vector<const Grant*>, Refusal> check(std::string_view key, std::string_view window,
                                                              std::string_view webview, CallerOrigin origin) const;

  const std::map<std::string, std::vector<Grant>, std::less<>>& allowed() const { return allowed_; }
  const std::map<std::string, std::vector<Grant>, std::less<>>& denied() const { return denied_; }
  // The opener's global URL scope: "mailto:*", "tel:*", "http://*", "https://*".
  const std::vector<std::string>& opener_url_patterns() const { return opener_urls_; }
  // Application commands pass the table like shell operations.
  bool app_commands_checked() const { return true; }

 private:
  std::map<std::string, std::vector<Grant>, std::less<>> allowed_;
  std::map<std::string, std::vector<Grant>, std::less<>> denied_;
  std::vector<std::string> opener_urls_;
};

// The application commands of the command registry, in name order.
const std::vector<std::string_view>& app_commands();
// The windows that the command's registry row grants it to (none for the six no page calls).
std::vector<std::string_view> windows_for(std::string_view command);
// "allow-" or "deny-" and the command with underscores as hyphens.
std::string permission_id(std::string_view prefix, std::string_view command);
// The application's manifest, filed under kAppManifest.
PermissionManifest app_manifest();
// The shell operations granted to all four windows, as "plugin:<group>|<operation>" keys.
const std::vector<std::string>& shell_operation_keys();
// The manifests of the shell's groups, which name the operations the table grants.
std::vector<PermissionManifest> shell_manifests();

}  // namespace tavo_app::context::acl
