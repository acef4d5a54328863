#include "tavo_app/context/acl.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "tavo_app/commands/registry.hpp"
#include "tavo_shell/access.hpp"

namespace tavo_app::context::acl {

namespace {

// Shell operations granted to all four windows, by group.
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>& shell_groups() {
  static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> table = {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
               "version", "shell_version"}},
      {"autostart", {"disable", "enable", "is_enabled"}},
      {"clipboard-manager", {"read_text", "write_text"}},
      {"dialog", {"message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"notification", {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                        "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
                        "register_action_types", "register_listener", "remove_active", "remove_listener",
                        "request_permission", "show"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"activity_name", "available_monitors", "close", "current_monitor", "cursor_position",
                  "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
                  "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
                  "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
                  "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
                  "scale_factor", "scene_identifier", "set_focus", "set_size", "set_title", "show",
                  "start_dragging", "theme", "title"}},
  };
  return table;
}

constexpr std::string_view kAllWindows[] = {"main", "mini", "nudge", "panel"};

tavo_core::Result<Grant, std::string> local_grant(const std::vector<std::string_view>& labels) {
  Grant grant;
  for (auto label : labels) {
    auto pattern = tavo_core::glob::Pattern::compile(label);
    if (!pattern) return tavo_core::err(pattern.error());
    grant.windows.push_back(std::move(pattern).value());
  }
  return grant;
}

bool any_matches(const std::vector<tavo_core::glob::Pattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const auto& p) { return p.matches(label); });
}

bool grant_matches(const Grant& grant, std::string_view window, std::string_view webview, CallerOrigin origin) {
  return grant.origin == origin && (any_matches(grant.windows, window) || any_matches(grant.webviews, webview));
}

}  // namespace

const std::vector<std::string_view>& app_commands() {
  static const std::vector<std::string_view> all = [] {
    std::vector<std::string_view> list;
    for (const auto& row : commands::command_table()) list.push_back(row.name);
    return list;
  }();
  return all;
}

std::vector<std::string_view> windows_for(std::string_view command) {
  const commands::CommandRow* row = commands::find_command(command);
  return row ? commands::window_labels(row->windows) : std::vector<std::string_view>{};
}

std::string permission_id(std::string_view prefix, std::string_view command) {
  std::string id = fmt::format("{}-{}", prefix, command);
  std::replace(id.begin() + static_cast<std::ptrdiff_t>(prefix.size()) + 1, id.end(), '_', '-');
  return id;
}

PermissionManifest app_manifest() {
  PermissionManifest manifest{std::string(kAppManifest), {}, {}};
  for (auto command : app_commands()) {
    manifest.permissions.push_back(Permission{permission_id("allow", command), {std::string(command)}, {}});
    manifest.permissions.push_back(Permission{permission_id("deny", command), {}, {std::string(command)}});
  }
  return manifest;
}

const std::vector<std::string>& shell_operation_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> list;
    for (const auto& [group, operations] : shell_groups())
      for (auto op : operations) list.push_back(fmt::format("plugin:{}|{}", group, op));
    return list;
  }();
  return keys;
}

std::vector<PermissionManifest> shell_manifests() {
  std::vector<PermissionManifest> manifests;
  for (const auto& [group, operations] : shell_groups()) {
    PermissionManifest manifest{std::string(group), {}, {}};
    for (auto op : operations) manifest.permissions.push_back(Permission{permission_id("allow", op), {std::string(op)}, {}});
    manifests.push_back(std::move(manifest));
  }
  return manifests;
}

tavo_core::Result<AccessTable, std::string> AccessTable::build() {
  AccessTable table;
  // One grant per window for an application command, one literal pattern each.
  for (auto command : app_commands()) {
    const auto windows = windows_for(command);
    if (windows.empty()) continue;
    std::vector<Grant> grants;
    for (auto window : windows) {
      TAVO_ASSIGN_OR_RETURN(Grant grant, local_grant({window}));
      grants.push_back(std::move(grant));
    }
    table.allowed_.emplace(std::string(command), std::move(grants));
  }
  // Shell operations: the same four windows for every one.
  const std::vector<std::string_view> all(std::begin(kAllWindows), std::end(kAllWindows));
  for (const auto& key : shell_operation_keys()) {
    TAVO_ASSIGN_OR_RETURN(Grant grant, local_grant(all));
    std::vector<Grant> grants;
    grants.push_back(std::move(grant));
    table.allowed_.emplace(key, std::move(grants));
  }
  table.opener_urls_ = {"mailto:*", "tel:*", "http://*", "https://*"};
  return table;
}

tavo_core::Result<std::vector<const Grant*>, Refusal> AccessTable::check(std::string_view key, std::string_view window,
                                                                         std::string_view webview,
                                                                         CallerOrigin origin) const {
  const auto refuse = [&] { return tavo_core::err(Refusal{tavo_shell::refusal_text(key)}); };
  if (auto denied = denied_.find(key); denied != denied_.end()) {
    for (const auto& grant : denied->second)
      if (grant_matches(grant, window, webview, origin)) return refuse();
  }
  auto allowed = allowed_.find(key);
  if (allowed == allowed_.end()) return refuse();
  std::vector<const Grant*> kept;
  for (const auto& grant : allowed->second)
    if (grant_matches(grant, window, webview, origin)) kept.push_back(&grant);
  if (kept.empty()) return refuse();
  return kept;
}

}  // namespace tavo_app::context::acl
