#include "tavo_app/context/app_context.hpp"

#include "tavo_app/context/window_icon.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::context {

tavo_core::Result<AppContext, std::string> generate_context(std::shared_ptr<const tavo_shell::AssetProvider> assets) {
  AppContext context;
  TAVO_ASSIGN_OR_RETURN(context.config, make_config());
  context.assets = std::move(assets);
  if (auto icon = load_icon(application_icon_resource(), kSystemIconSize)) {
    context.default_window_icon = std::move(icon).value();
  } else {
    tavo_core::log::warn("tavo_app::context", "failed to load the default window icon from the application icon resource: {}",
                         icon.error());
  }
  TAVO_ASSIGN_OR_RETURN(context.package, make_package_meta());
  context.manifests.emplace(std::string(acl::kAppManifest), acl::app_manifest());
  for (auto& manifest : acl::shell_manifests()) context.manifests.emplace(manifest.name, std::move(manifest));
  TAVO_ASSIGN_OR_RETURN(auto table, acl::AccessTable::build());
  context.access = std::make_shared<const acl::AccessTable>(std::move(table));
  return context;
}

bool TableAccess::admits(std::string_view key, const tavo_shell::CallSource& source) const {
  const auto origin = source.local_origin ? acl::CallerOrigin::local : acl::CallerOrigin::remote;
  return table_->check(key, source.window_label, source.webview_label, origin).has_value();
}

bool TableAccess::admits_page_event(std::string_view event, const tavo_shell::CallSource&) const {
  // A page that could emit these would feed every window a forged snapshot or panel state.
  static constexpr std::string_view kNativePrefixes[] = {"tavo://", "panel://", "mini://", "nudge://", "main://"};
  for (auto prefix : kNativePrefixes) {
    if (event.substr(0, prefix.size()) == prefix) return false;
  }
  return true;
}

}  // namespace tavo_app::context
