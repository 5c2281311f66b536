// Small blocks for the engine's lists and strings. A graph holds several short texts and a short
// neighbour list per node, and a page or a graph file makes them by the ten thousand; the C heap
// spends most of a scrape on them. Blocks of up to kSmallBlockMax bytes come from per-thread free
// lists in a few size classes instead; freed blocks are kept for reuse (a thread's surplus and
// everything a thread held when it ends go to a shared list that other threads refill from).
//
// Sanitizer builds use the C heap, so that every block keeps its own guard zones.
#pragma once

#include <cstddef>

namespace kr {

constexpr size_t kSmallBlockMax = 256;

// `bytes` (1..kSmallBlockMax) of uninitialised storage, aligned for any type.
void* SmallAllocate(size_t bytes);
// Frees a block of SmallAllocate; `bytes` must be the size it was asked for.
void SmallFree(void* block, size_t bytes);

} // namespace kr
