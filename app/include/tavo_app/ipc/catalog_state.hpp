#pragma once
// The catalog of clients and projects last offered to the phone, as kept in
// "catalog-state.json": {"fingerprint":"<64 hex digits>","generatedAt":<unix seconds>}.

#include <cstdint>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"

namespace tavo_app::ipc {

struct CatalogState {
  std::string fingerprint;        // "fingerprint": zarvo_remote::hex_encode of the catalog's SHA-256 digest
  std::int64_t generated_at = 0;  // "generatedAt": whole seconds since 1970-01-01 UTC
  friend bool operator==(const CatalogState&, const CatalogState&) = default;
};

// The file's compact JSON text.
std::string catalog_state_text(const CatalogState& state);

// Reads the file's bytes: an object (any key order, other keys skipped, a key given twice
// refused) or the two-element array; the refusal ends in " at line {} column {}". The caller
// treats a refusal as no previous state.
tavo_core::Result<CatalogState, std::string> read_catalog_state(std::string_view bytes);

}  // namespace tavo_app::ipc
