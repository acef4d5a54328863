#pragma once
// The allocator's free memory handed back to the system. Reads that run once over a large store
// (the start-up's) leave much freed memory with the allocator, which would otherwise keep it
// for the process's whole life: each thread's heap keeps what that thread freed.
//
// Threads: any but the GTK main thread (the hand-back holds each heap's lock while it walks it,
// and the main thread allocates from one of them).

#include <cstddef>

namespace tavo_app::process::heap {

struct HeapFigures {
  std::size_t in_use_bytes = 0;
  // Taken from the system and free inside the allocator.
  std::size_t free_bytes = 0;
};

HeapFigures figures();

// Hands every heap's free pages back to the system; the figures before the hand-back.
HeapFigures give_back_freed_memory();

}  // namespace tavo_app::process::heap
