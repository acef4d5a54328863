#pragma once
// The registrar the application store attaches with: it records the store file as Tavo's
// catalog source in the suite container's core store.

#include "tavo_storage/store.hpp"

namespace tavo_storage {

class SuiteCatalogRegistrar final : public CatalogSourceRegistrar {
 public:
  zarvo_graph::GraphStatus register_catalog_source(const std::filesystem::path& container,
                                                   const std::filesystem::path& store_file) override;
};

}  // namespace tavo_storage
