// Small blocks for the engine's lists and strings. A graph holds several short texts and a short
// neighbour list per node, and a page or a graph file makes them by the ten thousand; the C heap
// spends most of a scrape on them. Blocks of up to kSmallBlockMax bytes come from per-thread free
// lists in a few size classes instead; freed blocks are kept for reuse (a thread's surplus and
// everything a thread held when it ends go to a shared list that other threads refill from).
#pragma once

#include <cstddef>

// AddressSanitizer builds keep every block on the C heap, where each keeps its own guard zones;
// pools of other subsystems follow the same switch. ThreadSanitizer builds keep the pools, so
// that their hand-over of blocks between threads is checked too.
#if defined(__SANITIZE_ADDRESS__)
#define KR_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define KR_PLAIN_HEAP 1
#endif
#endif

namespace kr {

constexpr size_t kSmallBlockMax = 256;

// `bytes` (1..kSmallBlockMax) of uninitialised storage, aligned for any type.
void* SmallAllocate(size_t bytes);
// Frees a block of SmallAllocate; `bytes` must be the size it was asked for.
void SmallFree(void* block, size_t bytes);

} // namespace kr
