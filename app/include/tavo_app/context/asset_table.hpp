#pragma once
// The static form of the embedded front end: each built file stored as one Brotli stream,
// found by its path through a hash table laid out when the program is built, and the
// content-security digests of the pages' own inline scripts and styles. Constant data,
// readable from any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavo_app::context::assets {

struct StoredAsset {
  std::string_view path;  // "/index.html", "/assets/index-<tag>.js", ...
  const unsigned char* stored;
  std::size_t stored_size;
  std::size_t plain_size;
};

enum class DigestKind { script, style };

struct CspDigest {
  DigestKind kind;
  std::string_view source;  // "'sha256-<44 base64 characters>'"
};

struct PageDigests {
  std::string_view path;
  std::span<const CspDigest> digests;
};

struct AssetTable {
  std::span<const StoredAsset> entries;
  // Power-of-two many slots, each the index of an entry or -1; no two paths share a slot.
  std::span<const std::int32_t> slots;
  std::uint32_t seed = 0;
  std::span<const CspDigest> global_digests;
  std::span<const PageDigests> page_digests;

  // One hash and one comparison; allocates nothing.
  const StoredAsset* find(std::string_view path) const;
};

// Seeded FNV-1a with a final mix; the build's generator and the lookup share it. The table
// reads the low bits, which plain FNV-1a takes from the seed's low bits alone: without the mix
// only as many seeds differ as the table has slots, and a clash among them can never be left.
constexpr std::uint32_t path_hash(std::string_view path, std::uint32_t seed) {
  std::uint32_t hash = 2166136261u ^ seed;
  for (char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  hash ^= hash >> 16;
  hash *= 0x85ebca6bu;
  hash ^= hash >> 13;
  hash *= 0xc2b2ae35u;
  hash ^= hash >> 16;
  return hash;
}

}  // namespace tavo_app::context::assets
