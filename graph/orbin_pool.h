// OrbinBlockPool: storage for the graph's nodes and links. A graph file or a friends page makes
// them by the thousand; taking them 64 at a time from one allocation costs one malloc per 64
// objects instead of one each, and objects made one after another lie together in memory. The
// storage goes back to the system when the last object of the pool is deleted.
//
// Sanitizer builds use the plain heap, so that each object keeps its own guard zones.
#pragma once

#include "engine/core/kr_small_alloc.h"

#include <cstddef>
#include <mutex>
#include <new>

template <size_t BlockSize> class OrbinBlockPool {
public:
  static constexpr size_t kBlocksPerChunk = 64;

  static OrbinBlockPool& Instance() {
    static OrbinBlockPool pool;
    return pool;
  }

  void* Allocate() {
#ifdef KR_PLAIN_HEAP
    return ::operator new(BlockSize);
#else
    std::lock_guard<std::mutex> guard(lock);
    if (!freeList) AddChunk();
    FreeBlock* block = freeList;
    freeList = block->next;
    ++live;
    return block;
#endif
  }

  void Free(void* p) {
#ifdef KR_PLAIN_HEAP
    ::operator delete(p);
#else
    if (!p) return;
    std::lock_guard<std::mutex> guard(lock);
    auto* block = static_cast<FreeBlock*>(p);
    block->next = freeList;
    freeList = block;
    if (--live == 0) ReleaseChunks();
#endif
  }

private:
  struct FreeBlock {
    FreeBlock* next;
  };
  struct Chunk {
    Chunk* next;
  };
  static constexpr size_t kAlign = alignof(std::max_align_t);
  static constexpr size_t kStride = (BlockSize + kAlign - 1) / kAlign * kAlign;
  static constexpr size_t kHeader = (sizeof(Chunk) + kAlign - 1) / kAlign * kAlign;
  static_assert(BlockSize >= sizeof(FreeBlock));

  std::mutex lock;
  FreeBlock* freeList = nullptr;
  Chunk* chunks = nullptr;
  size_t live = 0;

  OrbinBlockPool() = default;
  ~OrbinBlockPool() {
    if (live == 0) ReleaseChunks();
  }

  void AddChunk() {
    auto* chunk = static_cast<Chunk*>(::operator new(kHeader + kStride * kBlocksPerChunk));
    chunk->next = chunks;
    chunks = chunk;
    char* first = reinterpret_cast<char*>(chunk) + kHeader;
    // Linked so that blocks are handed out in address order.
    for (size_t i = kBlocksPerChunk; i-- > 0;) {
      auto* block = reinterpret_cast<FreeBlock*>(first + i * kStride);
      block->next = freeList;
      freeList = block;
    }
  }

  void ReleaseChunks() {
    while (chunks) {
      Chunk* next = chunks->next;
      ::operator delete(chunks);
      chunks = next;
    }
    freeList = nullptr;
  }
};

// Class-level allocation through the pool of the class's exact size; subclasses of another size
// take the plain heap.
#define ORBIN_POOLED(Class)                                                                        \
  static void* operator new(size_t size) {                                                         \
    return size == sizeof(Class) ? OrbinBlockPool<sizeof(Class)>::Instance().Allocate()            \
                                 : ::operator new(size);                                           \
  }                                                                                                \
  static void operator delete(void* p, size_t size) {                                              \
    if (size == sizeof(Class))                                                                     \
      OrbinBlockPool<sizeof(Class)>::Instance().Free(p);                                           \
    else                                                                                           \
      ::operator delete(p);                                                                        \
  }
