#include "engine/core/kr_small_alloc.h"

#include "engine/core/kr_assert.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#ifndef KR_PLAIN_HEAP
namespace {

constexpr size_t kGranule = 16;
constexpr size_t kClasses = kr::kSmallBlockMax / kGranule; // 16, 32, ... 256 bytes
constexpr size_t kChunkBytes = 16 * 1024;
constexpr int32_t kCacheLimit = 512; // blocks a thread keeps per class before sharing them

struct FreeBlock {
  FreeBlock* next;
};

size_t ClassOf(size_t bytes) {
  return (bytes + kGranule - 1) / kGranule - 1;
}

// The shared lists: per class a stack of batches (whole free lists with their length), so that
// handing blocks between threads never walks a list. Never destroyed: blocks may still be freed
// while the program exits.
struct Batch {
  FreeBlock* first;
  int32_t count;
};
struct Shared {
  std::mutex lock;
  std::vector<Batch> batches[kClasses];
};
Shared& TheShared() {
  static Shared* shared = new Shared;
  return *shared;
}

// One batch of a class from the shared lists, or a new chunk carved into blocks.
FreeBlock* Refill(size_t c, int32_t& got) {
  Shared& shared = TheShared();
  {
    std::lock_guard<std::mutex> guard(shared.lock);
    if (!shared.batches[c].empty()) {
      Batch batch = shared.batches[c].back();
      shared.batches[c].pop_back();
      got = batch.count;
      return batch.first;
    }
  }
  const size_t size = (c + 1) * kGranule;
  const size_t n = kChunkBytes / size;
  char* chunk = static_cast<char*>(::operator new(kChunkBytes));
  FreeBlock* head = nullptr;
  for (size_t i = n; i-- > 0;) {
    auto* block = reinterpret_cast<FreeBlock*>(chunk + i * size);
    block->next = head;
    head = block;
  }
  got = (int32_t)n;
  return head;
}

void GiveBack(size_t c, FreeBlock* list, int32_t count) {
  if (!list) return;
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.lock);
  shared.batches[c].push_back({list, count});
}

struct ThreadCache {
  FreeBlock* heads[kClasses] = {};
  int32_t counts[kClasses] = {};
  ~ThreadCache();
};

thread_local ThreadCache cache;
// Whether this thread's cache is not made yet, in use, or gone (the thread is ending): blocks of
// an ending thread come from and go to the shared lists directly.
enum CacheState : uint8_t { kNotYet, kAlive, kGone };
thread_local CacheState cacheState = kNotYet;

ThreadCache::~ThreadCache() {
  cacheState = kGone;
  for (size_t c = 0; c < kClasses; ++c) {
    GiveBack(c, heads[c], counts[c]);
    heads[c] = nullptr;
    counts[c] = 0;
  }
}

} // namespace
#endif

void* kr::SmallAllocate(size_t bytes) {
  KR_ASSERT(bytes >= 1 && bytes <= kSmallBlockMax);
#ifdef KR_PLAIN_HEAP
  return ::operator new(bytes);
#else
  const size_t c = ClassOf(bytes);
  if (cacheState == kGone) {
    int32_t got = 0;
    FreeBlock* list = Refill(c, got);
    GiveBack(c, list->next, got - 1); // keep one block, share the others
    return list;
  }
  cacheState = kAlive; // the first use below makes the cache
  ThreadCache& own = cache;
  if (!own.heads[c]) {
    int32_t got = 0;
    own.heads[c] = Refill(c, got);
    own.counts[c] = got;
  }
  FreeBlock* block = own.heads[c];
  own.heads[c] = block->next;
  // The next block of this class is read (for its link) by the next allocation and then written
  // by its owner; after a large graph was freed it is usually cold, so start loading it now.
  if (own.heads[c]) __builtin_prefetch(own.heads[c], 1);
  --own.counts[c];
  return block;
#endif
}

void kr::SmallFree(void* p, size_t bytes) {
  if (!p) return;
  KR_ASSERT(bytes >= 1 && bytes <= kSmallBlockMax);
#ifdef KR_PLAIN_HEAP
  // The sized form, so that AddressSanitizer reports a size other than the one asked for.
  ::operator delete(p, bytes);
#else
  const size_t c = ClassOf(bytes);
  auto* block = static_cast<FreeBlock*>(p);
  if (cacheState != kAlive) {
    block->next = nullptr;
    GiveBack(c, block, 1);
    return;
  }
  ThreadCache& own = cache;
  block->next = own.heads[c];
  own.heads[c] = block;
  if (++own.counts[c] < kCacheLimit) return;
  // Too many kept: the whole list goes to the shared lists as one batch.
  GiveBack(c, own.heads[c], own.counts[c]);
  own.heads[c] = nullptr;
  own.counts[c] = 0;
#endif
}
