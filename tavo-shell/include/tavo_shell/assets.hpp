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
  // The asset for a request path: the URL path without its leading "/" and without query or
  // fragment, percent-decoded ("" for the origin itself). Nothing answers 404. Called on
  // worker threads of the shell, several at a time: it must be safe from any thread.
  virtual std::optional<Asset> get(std::string_view path) const = 0;
};

// The address of a path on the asset origin ("index.html?x=1" -> "tavoapp://localhost/index.html?x=1").
std::string asset_url(std::string_view path_and_query);
// Whether the address lies on the asset origin.
bool is_asset_url(std::string_view url);

}  // namespace tavo_shell
