#include "tavo_app/ipc/catalog_state.hpp"

#include "ipc/json_text.hpp"
#include "json/json_fields.hpp"

namespace tavo_app::ipc {

namespace {

using namespace json_fields;

const Table<CatalogState>& catalog_state_table() {
  using R = CatalogState;
  static const Table<R> table{"CatalogState",
                              {field<&R::fingerprint>("fingerprint", text()), field<&R::generated_at>("generatedAt", int64())}};
  return table;
}

}  // namespace

std::string catalog_state_text(const CatalogState& state) { return json_fields::compact(write_with(catalog_state_table(), state)); }

tavo_core::Result<CatalogState, std::string> read_catalog_state(std::string_view bytes) {
  return json_text::decode(bytes, catalog_state_table());
}

}  // namespace tavo_app::ipc
