#pragma once
// The application context: made once at start-up, before the shell builds anything, and
// read-only afterwards. The shell takes it over whole.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavo_app/context/acl.hpp"
#include "tavo_app/process/config.hpp"
#include "tavo_core/result.hpp"
#include "tavo_shell/access.hpp"
#include "tavo_shell/assets.hpp"
#include "tavo_shell/icon.hpp"

namespace tavo_app::context {

struct AppContext {
  ContextConfig config;
  PackageMeta package;
  std::shared_ptr<const tavo_shell::AssetProvider> assets;
  // From the embedded application icon; none when it did not load (the windows then have none).
  std::optional<tavo_shell::RgbaImage> default_window_icon;
  std::map<std::string, acl::PermissionManifest, std::less<>> manifests;  // the app's under "__app-acl__"
  std::shared_ptr<const acl::AccessTable> access;
  std::vector<std::string> plugin_scripts;  // none: the pages carry their own bridge
};

// Makes the context in its fixed order; fails, naming the step, only when a constant does
// not parse or a pattern does not compile.
tavo_core::Result<AppContext, std::string> generate_context(std::shared_ptr<const tavo_shell::AssetProvider> assets);

// The shell's access check over the table: the page is local when the shell says it is
// served from the asset origin.
class TableAccess final : public tavo_shell::AccessControl {
 public:
  explicit TableAccess(std::shared_ptr<const acl::AccessTable> table) : table_(std::move(table)) {}
  bool admits(std::string_view key, const tavo_shell::CallSource& source) const override;
  // The events of the application's own surfaces ("tavo://", "panel://", "mini://", "nudge://",
  // "main://") come only from native code, never from a page.
  bool admits_page_event(std::string_view event, const tavo_shell::CallSource& source) const override;

 private:
  std::shared_ptr<const acl::AccessTable> table_;
};

}  // namespace tavo_app::context
