#include "engine/core/kr_small_alloc.h"

#include <cstdint>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KR_SMALL_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define KR_SMALL_PLAIN_HEAP 1
#endif
#endif

namespace {

constexpr size_t kGranule = 16;
constexpr size_t kClasses = kr::kSmallBlockMax / kGranule; // 16, 32, ... 256 bytes
constexpr size_t kChunkBytes = 16 * 1024;
constexpr int32_t kCacheLimit = 512; // blocks a thread keeps per class before giving half back

struct FreeBlock {
  FreeBlock* next;
};

size_t ClassOf(size_t bytes) {
  return (bytes + kGranule - 1) / kGranule - 1;
}

// The shared lists. Never destroyed: blocks may still be freed while the program exits.
struct Shared {
  std::mutex lock;
  FreeBlock* heads[kClasses] = {};
};
Shared& TheShared() {
  static Shared* shared = new Shared;
  return *shared;
}

// Takes up to `want` blocks of a class from the shared list, or carves a new chunk into blocks.
FreeBlock* Refill(size_t c, int32_t want, int32_t& got) {
  Shared& shared = TheShared();
  {
    std::lock_guard<std::mutex> guard(shared.lock);
    if (FreeBlock* first = shared.heads[c]) {
      FreeBlock* last = first;
      got = 1;
      while (got < want && last->next) {
        last = last->next;
        ++got;
      }
      shared.heads[c] = last->next;
      last->next = nullptr;
      return first;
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

void GiveBack(size_t c, FreeBlock* first, FreeBlock* last) {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.lock);
  last->next = shared.heads[c];
  shared.heads[c] = first;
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
    if (!heads[c]) continue;
    FreeBlock* last = heads[c];
    while (last->next) last = last->next;
    GiveBack(c, heads[c], last);
    heads[c] = nullptr;
    counts[c] = 0;
  }
}

} // namespace

void* kr::SmallAllocate(size_t bytes) {
#ifdef KR_SMALL_PLAIN_HEAP
  return ::operator new(bytes);
#else
  const size_t c = ClassOf(bytes);
  if (cacheState != kAlive) {
    if (cacheState == kGone) {
      int32_t got = 0;
      FreeBlock* list = Refill(c, 1, got);
      if (FreeBlock* rest = list->next) { // a fresh chunk: keep one block, share the others
        FreeBlock* last = rest;
        while (last->next) last = last->next;
        GiveBack(c, rest, last);
      }
      return list;
    }
    cacheState = kAlive; // the first use below makes the cache
  }
  ThreadCache& own = cache;
  if (!own.heads[c]) {
    int32_t got = 0;
    own.heads[c] = Refill(c, kCacheLimit / 2, got);
    own.counts[c] = got;
  }
  FreeBlock* block = own.heads[c];
  own.heads[c] = block->next;
  --own.counts[c];
  return block;
#endif
}

void kr::SmallFree(void* p, size_t bytes) {
#ifdef KR_SMALL_PLAIN_HEAP
  ::operator delete(p);
#else
  if (!p) return;
  const size_t c = ClassOf(bytes);
  auto* block = static_cast<FreeBlock*>(p);
  if (cacheState != kAlive) {
    block->next = nullptr;
    GiveBack(c, block, block);
    return;
  }
  ThreadCache& own = cache;
  block->next = own.heads[c];
  own.heads[c] = block;
  if (++own.counts[c] < kCacheLimit) return;
  // Too many kept: the older half goes to the shared list.
  FreeBlock* last = own.heads[c];
  for (int32_t i = 1; i < kCacheLimit / 2; ++i) last = last->next;
  FreeBlock* rest = last->next;
  last->next = nullptr;
  FreeBlock* restLast = rest;
  while (restLast->next) restLast = restLast->next;
  GiveBack(c, rest, restLast);
  own.counts[c] = kCacheLimit / 2;
#endif
}
