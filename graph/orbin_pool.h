// OrbinBlockPool: storage for the graph's nodes and links. A graph file or a friends page makes
// them by the thousand; taking them 64 at a time from one allocation costs one malloc per 64
// objects instead of one each, and objects made one after another lie together in memory. The
// storage goes back to the system when the last object of the pool is deleted.
//
// AddressSanitizer builds use the plain heap (KR_PLAIN_HEAP), so that each object keeps its own
// guard zones; ThreadSanitizer builds keep the pool, so that its locking is checked.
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
    return Take();
#endif
  }

  // `count` blocks under one lock, for callers that make objects by the thousand.
  void AllocateMany(void** out, size_t count) {
#ifdef KR_PLAIN_HEAP
    for (size_t i = 0; i < count; ++i) out[i] = ::operator new(BlockSize);
#else
    std::lock_guard<std::mutex> guard(lock);
    for (size_t i = 0; i < count; ++i) out[i] = Take();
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
  FreeBlock* freeList = nullptr; // blocks given back
  char* fresh = nullptr;         // the newest chunk's blocks not yet handed out: [fresh, freshEnd)
  char* freshEnd = nullptr;
  Chunk* chunks = nullptr;
  size_t live = 0;

  OrbinBlockPool() = default;
  ~OrbinBlockPool() {
    if (live == 0) ReleaseChunks();
  }

  // Blocks given back first, then the newest chunk in address order. A fresh block is not
  // written here: its first write is the constructor's, on whichever thread makes the object.
  void* Take() {
    ++live;
    if (FreeBlock* block = freeList) {
      freeList = block->next;
      return block;
    }
    if (fresh == freshEnd) AddChunk();
    void* block = fresh;
    fresh += kStride;
    return block;
  }

  void AddChunk() {
    auto* chunk = static_cast<Chunk*>(::operator new(kHeader + kStride * kBlocksPerChunk));
    chunk->next = chunks;
    chunks = chunk;
    fresh = reinterpret_cast<char*>(chunk) + kHeader;
    freshEnd = fresh + kStride * kBlocksPerChunk;
  }

  void ReleaseChunks() {
    while (chunks) {
      Chunk* next = chunks->next;
      ::operator delete(chunks);
      chunks = next;
    }
    freeList = nullptr;
    fresh = freshEnd = nullptr;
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
