// The pool of large heap blocks: a handful of slots under a spin lock (taken
// for a few comparisons, never around a heap call that could be avoided).
#include "core/block_pool.h"
#include "core/clock.h"
#include <atomic>
#include <cstdlib>
#include <malloc.h>

namespace {

struct KeptBlock {
  void* block;
  size_t capacity;
  uint32_t givenMs;
  uint64_t order;  // when it was given back, in pool order: the lowest goes first
};

struct Pool {
  KeptBlock slots[kBlockPoolSlots];
  int count;
  uint64_t bytes;
  uint64_t nextOrder;
  uint64_t reused;
  uint64_t released;
};

Pool g_pool = {};
std::atomic_flag g_poolLock = ATOMIC_FLAG_INIT;

struct PoolLock {
  PoolLock() {
    while (g_poolLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~PoolLock() { g_poolLock.clear(std::memory_order_release); }
};

// Takes slot i out of the pool (the last slot moves into its place) and
// returns its block.
void* Detach(int i) {
  void* block = g_pool.slots[i].block;
  g_pool.bytes -= g_pool.slots[i].capacity;
  g_pool.slots[i] = g_pool.slots[--g_pool.count];
  g_pool.slots[g_pool.count] = KeptBlock{};
  return block;
}

int Oldest() {
  int oldest = 0;
  for (int i = 1; i < g_pool.count; ++i)
    if (g_pool.slots[i].order < g_pool.slots[oldest].order) oldest = i;
  return oldest;
}

bool Fits(size_t capacity, size_t bytes) { return capacity >= bytes && capacity - bytes <= bytes / 8; }

}  // namespace

size_t HeapBlockCapacity(void* block) {
#ifdef _WIN32
  return _msize(block);
#else
  return malloc_usable_size(block);
#endif
}

void* TakePooledBlock(size_t bytes) {
  if (bytes >= kBlockPoolMinBytes) {
    PoolLock lock;
    // The closest fit, so that a small request does not take the block a
    // larger one of its exact size would want.
    int best = -1;
    for (int i = 0; i < g_pool.count; ++i)
      if (Fits(g_pool.slots[i].capacity, bytes) &&
          (best < 0 || g_pool.slots[i].capacity < g_pool.slots[best].capacity))
        best = i;
    if (best >= 0) {
      ++g_pool.reused;
      return Detach(best);
    }
  }
  return std::malloc(bytes ? bytes : 1);
}

void GivePooledBlock(void* block) {
  if (!block) return;
  size_t capacity = HeapBlockCapacity(block);
  if (capacity < kBlockPoolMinBytes || capacity > kBlockPoolBytesMax) {
    std::free(block);
    return;
  }
  uint32_t now = ClockMs();
  // The blocks that make room are freed after the lock is let go.
  void* dropped[kBlockPoolSlots + 1];
  int droppedCount = 0;
  {
    PoolLock lock;
    while (g_pool.count > 0 && (g_pool.count == kBlockPoolSlots || g_pool.bytes + capacity > kBlockPoolBytesMax)) {
      dropped[droppedCount++] = Detach(Oldest());
      ++g_pool.released;
    }
    g_pool.slots[g_pool.count++] = KeptBlock{block, capacity, now, g_pool.nextOrder++};
    g_pool.bytes += capacity;
  }
  for (int i = 0; i < droppedCount; ++i) std::free(dropped[i]);
}

void TrimBlockPool(uint32_t nowMs) {
  void* dropped[kBlockPoolSlots];
  int droppedCount = 0;
  {
    PoolLock lock;
    for (int i = 0; i < g_pool.count;) {
      // The difference as signed: the clock's wrap-around keeps the age
      // right, and a block given back after nowMs was read is not old.
      if ((int32_t)(nowMs - g_pool.slots[i].givenMs) > (int32_t)kBlockPoolKeepMs) {
        dropped[droppedCount++] = Detach(i);
        ++g_pool.released;
      } else {
        ++i;
      }
    }
  }
  for (int i = 0; i < droppedCount; ++i) std::free(dropped[i]);
}

void DrainBlockPool() {
  void* dropped[kBlockPoolSlots];
  int droppedCount = 0;
  {
    PoolLock lock;
    while (g_pool.count > 0) {
      dropped[droppedCount++] = Detach(g_pool.count - 1);
      ++g_pool.released;
    }
  }
  for (int i = 0; i < droppedCount; ++i) std::free(dropped[i]);
}

BlockPoolCounts ReadBlockPoolCounts() {
  PoolLock lock;
  return BlockPoolCounts{g_pool.count, g_pool.bytes, g_pool.reused, g_pool.released};
}
