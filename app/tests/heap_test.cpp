#include "tavo_app/process/heap.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace tavo_app::process::heap {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Many small blocks a thread read once and freed, below one it still holds: the allocator
// cannot shrink that thread's heap from its top and keeps the freed pages until they are
// handed back.
TEST(Heap, TheFreedPagesOfAThreadsHeapGoBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator keeps its own pools";
#else
  std::size_t before = 0;
  std::size_t after = 0;
  HeapFigures held;
  std::thread reader([&] {
    std::vector<char*> blocks;
    for (int i = 0; i < 200'000; ++i) {
      auto* block = static_cast<char*>(std::malloc(256));
      block[0] = static_cast<char>(i);
      blocks.push_back(block);
    }
    char* kept = static_cast<char*>(std::malloc(256));
    kept[0] = 1;
    for (char* block : blocks) std::free(block);
    std::vector<char*>().swap(blocks);
    before = resident_bytes();
    held = give_back_freed_memory();
    after = resident_bytes();
    std::free(kept);
  });
  reader.join();
  EXPECT_GE(held.free_bytes, 40 * kMiB);
  EXPECT_GE(before, after + 32 * kMiB) << "resident " << before / kMiB << " MiB before, " << after / kMiB << " after";
#endif
}

}  // namespace
}  // namespace tavo_app::process::heap
