#include "tavo_app/process/heap.hpp"

#include <malloc.h>

#include <chrono>

#include "tavo_core/log.hpp"

namespace tavo_app::process::heap {

namespace {

constexpr std::string_view kLogTarget = "tavo_app::process";

constexpr double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

HeapFigures figures() {
  const struct mallinfo2 info = mallinfo2();
  // uordblks counts what is in use in the heaps, hblkhd the blocks mapped on their own.
  return HeapFigures{info.uordblks + info.hblkhd, info.fordblks};
}

HeapFigures give_back_freed_memory() {
  const HeapFigures before = figures();
  const auto began = std::chrono::steady_clock::now();
  // 0: keep no slack at the top of the main heap; free pages inside every heap go back as well.
  malloc_trim(0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  tavo_core::log::debug(kLogTarget, "heap: {:.1f} MiB in use; the free pages of {:.1f} MiB free handed back ({} ms)",
                        mib(before.in_use_bytes), mib(before.free_bytes), took.count());
  return before;
}

}  // namespace tavo_app::process::heap
