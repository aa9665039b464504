// A small pool of large heap blocks (pixel buffers, the bytes of a file just
// read) that keeps a block given back for the next request of its size. The
// heap hands blocks this large back to the system when they are freed and
// maps fresh pages for the next one, and every fresh page faults in as it is
// first written (under Wine about 3 ms for a 640 x 480 picture): a scene that
// loads pictures of the sizes it just let go reuses pages already in memory.
//
// Every block the pool hands out is an ordinary heap block: free() and
// realloc() accept it, so only the places that know a block is done with
// need to give it back. The pool is bounded (kBlockPoolSlots blocks and
// kBlockPoolBytesMax bytes, the longest kept going first), and a block that
// waits kBlockPoolKeepMs without being taken goes back to the heap at the
// next trim. Safe to call from any thread.
#pragma once
#include <cstddef>
#include <cstdint>

// Blocks below this size go straight to the heap, which keeps and reuses
// small blocks itself.
constexpr size_t kBlockPoolMinBytes = (size_t)256 << 10;
constexpr int kBlockPoolSlots = 8;
constexpr size_t kBlockPoolBytesMax = (size_t)32 << 20;
constexpr uint32_t kBlockPoolKeepMs = 60000;

// A block of at least `bytes` bytes: a kept block that holds them and is not
// more than an eighth larger, else malloc's. Null when the heap has none.
void* TakePooledBlock(size_t bytes);
// Gives a block back (null does nothing): kept when it is large enough, else
// freed. The engine clock (ClockMs) stamps it for the trim.
void GivePooledBlock(void* block);
// Frees the blocks given back more than kBlockPoolKeepMs before nowMs (a
// time of ClockMs).
void TrimBlockPool(uint32_t nowMs);
// Frees every kept block (shutdown and tests).
void DrainBlockPool();

struct BlockPoolCounts {
  int blocks;         // kept now
  uint64_t bytes;     // what the kept blocks hold
  uint64_t reused;    // requests served from the pool since the start
  uint64_t released;  // kept blocks freed (bound, trim or drain) since the start
};
BlockPoolCounts ReadBlockPoolCounts();

// What the heap says a block holds (at least what was asked for).
size_t HeapBlockCapacity(void* block);
