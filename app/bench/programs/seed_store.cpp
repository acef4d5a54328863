// The store of the memory benchmark's busy user: the folders that TAVO_DATA_DIR and
// TAVO_CONFIG_DIR name get the store the program makes at its start (loaded through the
// program's own state, so it is made and migrated as a start makes it), then the busy user's
// rows up to now, as many entries as the one argument says. Writes "seeded <n>" when done.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "bench_application.hpp"
#include "tavo_testing/busy_store.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <entries>\n", argv[0]);
    return 2;
  }
  const int entries = std::atoi(argv[1]);
  if (entries < 40) {
    std::fprintf(stderr, "at least 40 entries (a busy today)\n");
    return 2;
  }
  const auto now = tavo_core::Instant::from_unix(std::time(nullptr));
  if (!now) return 1;
  namespace bench = tavo_app::bench;
  auto loaded = tavo_app::state::AppState::load(
      tavo_app::state::Host{std::make_shared<bench::QuietApp>(), std::make_shared<bench::NoSnapshots>(),
                            std::make_shared<bench::NoAlerts>(), std::make_shared<bench::FixedClock>(*now)},
      tavo_app::paths::AppPaths::resolve(), {});
  if (!loaded) {
    std::fprintf(stderr, "loading the store failed: %s\n", loaded.error().c_str());
    return 1;
  }
  tavo_testing::BusyStore shape;
  shape.now = *now;
  shape.entries = entries;
  if (auto failed = tavo_testing::seed_busy_store(*(*loaded)->store().lock_connection(), shape)) {
    std::fprintf(stderr, "seeding the store failed: %s\n", failed->c_str());
    return 1;
  }
  std::printf("seeded %d\n", entries);
  return 0;
}
