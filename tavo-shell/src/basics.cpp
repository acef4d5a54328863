#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "tavo_shell/access.hpp"
#include "tavo_shell/assets.hpp"
#include "tavo_shell/plugin.hpp"
#include "tavo_shell/reply.hpp"

namespace tavo_shell {

std::string json_string(std::string_view text) {
  // Invalid UTF-8 is replaced rather than thrown on: the text is for a page, not stored.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Reply::reject(std::string_view text) { reject_json(json_string(text)); }

std::string refusal_text(std::string_view key) { return fmt::format("Command {} not allowed by ACL", key); }

void Plugin::handle(App&, const ShellCall& call, ReplyPtr reply) {
  reply->reject(fmt::format("plugin {} has no operation {}", call.group, call.operation));
}

std::string asset_url(std::string_view path_and_query) {
  while (!path_and_query.empty() && path_and_query.front() == '/') path_and_query.remove_prefix(1);
  return fmt::format("{}/{}", kAssetOrigin, path_and_query);
}

bool is_asset_url(std::string_view url) {
  // The origin must be followed by the path's slash, so "tavoapp://localhost.evil/" is not ours.
  return url.size() > kAssetOrigin.size() && url.substr(0, kAssetOrigin.size()) == kAssetOrigin &&
         url[kAssetOrigin.size()] == '/';
}

}  // namespace tavo_shell
