#include "tavo_storage/suite_catalog_registrar.hpp"

#include "zarvo_graph/catalog/lifecycle.hpp"

namespace tavo_storage {

zarvo_graph::GraphStatus SuiteCatalogRegistrar::register_catalog_source(const std::filesystem::path& container,
                                                                        const std::filesystem::path& store_file) {
  return zarvo_graph::catalog::register_catalog_source(container, zarvo_graph::SuiteApp::Tavo, store_file);
}

}  // namespace tavo_storage
