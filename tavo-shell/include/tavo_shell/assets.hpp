#pragma once
// The shell's asset origin: pages, scripts, styles and fonts come from a provider, served
// on a URI scheme of the shell's own (registered secure and CORS-enabled), at
// "<kAssetScheme>://localhost/<path>".

#include <optional>
#include <string>
#include <string_view>

namespace tavo_shell {

inline constexpr std::string_view kAssetScheme = "tavoapp";
inline constexpr std::string_view kAssetOrigin = "tavoapp://localhost";

struct Asset {
  std::string bytes;
  std::string content_type;  // "text/html", "text/javascript", ...
  // Sent as the Content-Security-Policy header with HTML content.
  std::optional<std::string> content_security_policy;
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // The asset for a request path as asset_request_path gives it ("" for the origin itself). Nothing answers 404. Called on
  // worker threads of the shell, several at a time: it must be safe from any thread.
  virtual std::optional<Asset> get(std::string_view path) const = 0;
};

// The provider's path for a request's URL path: without query and fragment, one trailing "/"
// removed, percent-decoded (a "%" without two hex digits stays), without its leading "/".
// The bytes are not checked for UTF-8; the provider decides what invalid ones mean.
std::string asset_request_path(std::string_view url_path);

// The address of a path on the asset origin ("index.html?x=1" -> "tavoapp://localhost/index.html?x=1").
std::string asset_url(std::string_view path_and_query);
// Whether the address lies on the asset origin.
bool is_asset_url(std::string_view url);

}  // namespace tavo_shell
