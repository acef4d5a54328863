// Opens the core store and Tavo's projection store of the suite container named by its one
// argument, as an application does at its start. It waits until its standard input ends first,
// so that a test can start many of them and let them go at once. Exit 0 when both opened, 1
// with the error on standard error otherwise, 2 on a wrong call.

#include <unistd.h>

#include <cstdio>

#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/projection.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char buffer[64];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  const std::filesystem::path container = argv[1];
  auto core = zarvo_graph::core_store::CoreStore::open(container);
  if (!core) {
    std::fprintf(stderr, "core store: %s\n", core.error().message().c_str());
    return 1;
  }
  auto projection = zarvo_graph::projection::ProjectionStore::open(container, zarvo_graph::SuiteApp::Tavo);
  if (!projection) {
    std::fprintf(stderr, "projection store: %s\n", projection.error().message().c_str());
    return 1;
  }
  return 0;
}
