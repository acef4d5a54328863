#include "tavo_app/context/embedded_assets.hpp"

#include <brotli/decode.h>

#include <array>
#include <random>
#include <utility>

#include "tavo_core/log.hpp"

namespace tavo_app::context::assets {
namespace {

constexpr std::string_view kLogTarget = "tavo_app::context::assets";
constexpr std::size_t kBufferSize = 4096;

// Replaces each invalid UTF-8 sequence by U+FFFD.
std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = length != 0 && i + length <= text.size();
    std::uint32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      ok = (next >> 6) == 0x2;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are invalid too.
    ok = ok && !(length == 2 && code < 0x80) && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
         !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
    if (ok) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

struct Signature {
  std::string_view bytes;
  std::string_view type;
};

using namespace std::string_view_literals;
// The binary formats a page could carry, by their leading bytes.
constexpr std::array kSignatures = {
    Signature{"\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{"\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{"GIF87a"sv, "image/gif"},
    Signature{"GIF89a"sv, "image/gif"},
    Signature{"\x00\x00\x01\x00"sv, "image/x-icon"},
    Signature{"BM"sv, "image/bmp"},
    Signature{"%PDF-"sv, "application/pdf"},
    Signature{"\x00\x01\x00\x00\x00"sv, "application/font-sfnt"},
    Signature{"OTTO"sv, "application/font-sfnt"},
    Signature{"wOFF"sv, "application/font-woff"},
    Signature{"wOF2"sv, "application/font-woff"},
    Signature{"\x00" "asm"sv, "application/wasm"},
    Signature{"\x1F\x8B"sv, "application/gzip"},
    Signature{"PK\x03\x04"sv, "application/zip"},
};

std::optional<std::string_view> signature_type(std::string_view bytes) {
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return "image/webp";
  for (const auto& signature : kSignatures) {
    if (bytes.substr(0, signature.bytes.size()) == signature.bytes) return signature.type;
  }
  return std::nullopt;
}

std::string nonce() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return std::to_string(engine());
}

// Replaces each placeholder with a fresh nonce; the nonce sources to add.
std::vector<std::string> fill_nonces(std::string& page, std::string_view placeholder) {
  std::vector<std::string> sources;
  for (std::size_t at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
    const std::string value = nonce();
    page.replace(at, placeholder.size(), value);
    at += value.size();
    sources.push_back("'nonce-" + value + "'");
  }
  return sources;
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

const StoredAsset* AssetTable::find(std::string_view path) const {
  if (slots.empty()) return nullptr;
  const std::int32_t index = slots[path_hash(path, seed) & (slots.size() - 1)];
  if (index < 0) return nullptr;
  const StoredAsset& entry = entries[static_cast<std::size_t>(index)];
  return entry.path == path ? &entry : nullptr;
}

std::optional<std::string> decompress(std::span<const unsigned char> stored) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  out.reserve(stored.size());
  std::array<uint8_t, kBufferSize> input{};
  std::array<uint8_t, kBufferSize> output{};
  std::size_t consumed = 0;
  std::size_t available_in = 0;
  const uint8_t* next_in = input.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  for (;;) {
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      if (consumed == stored.size()) break;  // truncated stream
      const std::size_t chunk = std::min(kBufferSize - available_in, stored.size() - consumed);
      std::copy_n(next_in, available_in, input.data());
      std::copy_n(stored.data() + consumed, chunk, input.data() + available_in);
      consumed += chunk;
      available_in += chunk;
      next_in = input.data();
    }
    std::size_t available_out = output.size();
    uint8_t* next_out = output.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(output.data()), output.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS || result == BROTLI_DECODER_RESULT_ERROR) break;
  }
  BrotliDecoderDestroyInstance(state);
  // Bytes after the end of the stream make it as broken as a cut one.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || consumed != stored.size()) return std::nullopt;
  return out;
}

std::string asset_key(std::string_view path) {
  std::string text = valid_utf8(path);
  if (text.empty()) text = "index.html";
  std::string key;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) key += "/" + text.substr(start, end - start);
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

std::string content_type(std::string_view name, std::string_view bytes) {
  if (!name.ends_with(".svg")) {
    if (auto type = signature_type(bytes); type && *type != "text/plain") return std::string(*type);
  }
  const auto dot = name.rfind('.');
  const auto slash = name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "application/octet-stream";
  const std::string_view extension = name.substr(dot + 1);
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"css", "text/css"},         {"js", "text/javascript"},   {"mjs", "text/javascript"},
      {"html", "text/html"},       {"json", "application/json"}, {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"}, {"txt", "text/plain"}, {"csv", "text/csv"},
      {"bin", "application/octet-stream"},
  };
  for (const auto& [ext, type] : kTypes) {
    if (extension == ext) return std::string(type);
  }
  return "text/html";
}

std::string complete_policy(std::string_view policy, std::string& page, std::span<const CspDigest> digests) {
  std::vector<std::string> script_sources = fill_nonces(page, kScriptNoncePlaceholder);
  std::vector<std::string> style_sources = fill_nonces(page, kStyleNoncePlaceholder);
  for (const auto& digest : digests)
    (digest.kind == DigestKind::script ? script_sources : style_sources).emplace_back(digest.source);

  std::string out;
  bool has_script = false, has_style = false;
  std::size_t start = 0;
  while (start < policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string directive = trim(policy.substr(start, end - start));
    start = end + 1;
    if (directive.empty()) continue;
    const std::string name = directive.substr(0, directive.find(' '));
    const std::vector<std::string>* extra = nullptr;
    if (name == "script-src") extra = &script_sources, has_script = true;
    if (name == "style-src") extra = &style_sources, has_style = true;
    if (extra)
      for (const auto& source : *extra) directive += " " + source;
    if (!out.empty()) out += "; ";
    out += directive;
  }
  // A policy without the directive would let these sources go unused; they get their own.
  const auto add = [&out](std::string_view name, const std::vector<std::string>& sources) {
    if (sources.empty()) return;
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& source : sources) out += " " + source;
  };
  if (!has_script) add("script-src", script_sources);
  if (!has_style) add("style-src", style_sources);
  return out;
}

EmbeddedAssets::EmbeddedAssets(std::vector<const AssetTable*> tables, std::optional<std::string> policy)
    : tables_(std::move(tables)), policy_(std::move(policy)) {}

const StoredAsset* EmbeddedAssets::find(std::string_view key) const {
  for (const AssetTable* table : tables_) {
    if (const StoredAsset* entry = table->find(key)) return entry;
  }
  return nullptr;
}

std::optional<std::string> EmbeddedAssets::get_file(std::string_view key) const {
  const StoredAsset* entry = find(key);
  if (!entry) return std::nullopt;
  auto plain = decompress({entry->stored, entry->stored_size});
  if (!plain) tavo_core::log::warn(kLogTarget, "asset {} does not decompress", key);
  return plain;
}

void EmbeddedAssets::iterate(const std::function<void(const StoredAsset&)>& visit) const {
  std::vector<std::string_view> seen;
  for (const AssetTable* table : tables_) {
    for (const auto& entry : table->entries) {
      if (std::find(seen.begin(), seen.end(), entry.path) != seen.end()) continue;  // shadowed
      seen.push_back(entry.path);
      visit(entry);
    }
  }
}

std::vector<CspDigest> EmbeddedAssets::csp_digests(std::string_view html_path) const {
  std::vector<CspDigest> out;
  for (const AssetTable* table : tables_) {
    if (!table->find(html_path)) continue;
    for (const auto& page : table->page_digests) {
      if (page.path == html_path) out.insert(out.end(), page.digests.begin(), page.digests.end());
    }
    out.insert(out.end(), table->global_digests.begin(), table->global_digests.end());
    break;
  }
  return out;
}

std::optional<tavo_shell::Asset> EmbeddedAssets::get(std::string_view path) const {
  std::string_view trimmed = path;
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  while (trimmed.starts_with('/')) trimmed.remove_prefix(1);
  const std::string key = asset_key(trimmed);
  const std::string shown = key.substr(1);
  std::string served = key;
  std::optional<std::string> bytes = get_file(served);
  if (!bytes) {
    tavo_core::log::debug(kLogTarget, "Asset `{}` not found; fallback to {}.html", shown, shown);
    served = key + ".html";
    bytes = get_file(served);
  }
  if (!bytes) {
    tavo_core::log::debug(kLogTarget, "Asset `{}` not found; fallback to {}/index.html", shown, shown);
    served = key + "/index.html";
    bytes = get_file(served);
  }
  if (!bytes) {
    tavo_core::log::debug(kLogTarget, "Asset `{}` not found; fallback to index.html", shown);
    served = "/index.html";
    bytes = get_file(served);
  }
  if (!bytes) {
    tavo_core::log::error(kLogTarget, "asset not found: {}", path);
    return std::nullopt;
  }
  tavo_shell::Asset asset;
  asset.content_type = content_type(served, *bytes);
  if (served.ends_with(".html") && policy_) {
    std::string page = valid_utf8(*bytes);
    const auto digests = csp_digests(served);
    asset.content_security_policy = complete_policy(*policy_, page, digests);
    asset.bytes = std::move(page);
  } else {
    asset.bytes = std::move(*bytes);
  }
  return asset;
}

}  // namespace tavo_app::context::assets
