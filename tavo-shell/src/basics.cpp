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

std::string asset_request_path(std::string_view url_path) {
  url_path = url_path.substr(0, url_path.find_first_of("?#"));
  if (url_path.ends_with('/')) url_path.remove_suffix(1);
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string path;
  path.reserve(url_path.size());
  for (std::size_t i = 0; i < url_path.size(); ++i) {
    // A "%" without two hex digits stays as it is rather than failing the request.
    if (url_path[i] == '%' && i + 2 < url_path.size() && hex(url_path[i + 1]) >= 0 && hex(url_path[i + 2]) >= 0) {
      path += static_cast<char>(hex(url_path[i + 1]) * 16 + hex(url_path[i + 2]));
      i += 2;
    } else {
      path += url_path[i];
    }
  }
  if (path.starts_with('/')) path.erase(0, 1);
  return path;
}

}  // namespace tavo_shell
