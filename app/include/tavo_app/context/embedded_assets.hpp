#pragma once
// The asset provider over the embedded front end and the rules by which the asset origin
// answers a page: fallbacks to the HTML page, decompression on every request, the content type
// by signature then extension, and the content security policy completed for HTML. Immutable;
// every function may be called from any thread.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/context/asset_table.hpp"
#include "tavo_shell/assets.hpp"

namespace tavo_app::context::assets {

// The placeholders a page may carry where each request puts a fresh nonce.
inline constexpr std::string_view kScriptNoncePlaceholder = "__TAVO_CSP_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__TAVO_CSP_STYLE_NONCE__";

// The stored bytes decompressed through 4096-byte buffers; nothing for a broken stream.
std::optional<std::string> decompress(std::span<const unsigned char> stored);

// The key of a request path (already percent-decoded, a leading "/" or not): "" is the page,
// "\\" separates like "/", and invalid UTF-8 becomes replacement characters.
std::string asset_key(std::string_view path);

// The content type of a served file: a known binary signature first (not for ".svg"), then
// the name's extension.
std::string content_type(std::string_view name, std::string_view bytes);

// The policy for one HTML page: script-src and style-src get a nonce source for each
// placeholder (replaced in `page`) and their digests; other directives stay as configured.
std::string complete_policy(std::string_view policy, std::string& page, std::span<const CspDigest> digests);

class EmbeddedAssets final : public tavo_shell::AssetProvider {
 public:
  // Tables are searched in order; the first holding a path serves it.
  EmbeddedAssets(std::vector<const AssetTable*> tables, std::optional<std::string> policy);

  // The decompressed file of an exact key, nothing when unknown or broken.
  std::optional<std::string> get_file(std::string_view key) const;
  // Every stored entry once, in no defined order.
  void iterate(const std::function<void(const StoredAsset&)>& visit) const;
  // The page's own digests with the global ones.
  std::vector<CspDigest> csp_digests(std::string_view html_path) const;

  // The response for a request path: the first of the key, key.html, key/index.html and
  // /index.html that exists, with its content type and, for HTML, the completed policy.
  std::optional<tavo_shell::Asset> get(std::string_view path) const override;

 private:
  const StoredAsset* find(std::string_view key) const;

  std::vector<const AssetTable*> tables_;
  std::optional<std::string> policy_;
};

}  // namespace tavo_app::context::assets
