// The pool of large heap blocks: a block given back serves the next request
// of its size (and only a close one), small blocks are not kept, the pool
// holds at most its slots and bytes (the longest kept going first), the trim
// gives blocks back after their keep time, and the pool stays whole when
// several threads take and give at once. Every case ends with the pool
// drained and counts what is still kept.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>
#include "core/block_pool.h"
#include "core/clock.h"

namespace {
constexpr size_t kMiB = (size_t)1 << 20;

struct BlockPoolFixture : ::testing::Test {
  uint32_t clock = 5000;
  void SetUp() override {
    DrainBlockPool();
    g_TestClock = &clock;
  }
  void TearDown() override {
    DrainBlockPool();
    EXPECT_EQ(0, ReadBlockPoolCounts().blocks);
    EXPECT_EQ(0u, ReadBlockPoolCounts().bytes);
    g_TestClock = nullptr;
  }
};
}  // namespace

TEST_F(BlockPoolFixture, AGivenBlockServesOnlyARequestThatFitsIt) {
  struct Case {
    size_t kept, asked;
    bool reused;
  };
  const Case cases[] = {
      {kMiB, kMiB, true},                   // the same size
      {kMiB + kMiB / 9, kMiB, true},        // a little larger than asked
      {kMiB + kMiB / 4, kMiB, false},       // too large: it would waste a quarter
      {kMiB, kMiB + 4096, false},           // too small
      {1231364, 1231364, true},             // a 640 x 480 picture's buffer
      {kBlockPoolMinBytes, kBlockPoolMinBytes, true},
  };
  for (const Case& c : cases) {
    void* kept = TakePooledBlock(c.kept);
    ASSERT_NE(kept, nullptr);
    std::memset(kept, 0x5A, c.kept);
    uint64_t reusedBefore = ReadBlockPoolCounts().reused;
    GivePooledBlock(kept);
    EXPECT_EQ(1, ReadBlockPoolCounts().blocks) << c.kept;
    void* got = TakePooledBlock(c.asked);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(c.reused, got == kept) << c.kept << " for " << c.asked;
    EXPECT_EQ(reusedBefore + (c.reused ? 1 : 0), ReadBlockPoolCounts().reused);
    EXPECT_GE(HeapBlockCapacity(got), c.asked);
    // Whatever the pool hands out, it is a heap block of the size asked for.
    std::memset(got, 0xA5, c.asked);
    std::free(got);
    DrainBlockPool();
  }
}

TEST_F(BlockPoolFixture, TheClosestKeptBlockIsTaken) {
  void* larger = TakePooledBlock(kMiB + kMiB / 10);
  void* exact = TakePooledBlock(kMiB);
  GivePooledBlock(larger);
  GivePooledBlock(exact);
  EXPECT_EQ(exact, TakePooledBlock(kMiB));
  EXPECT_EQ(larger, TakePooledBlock(kMiB));
  EXPECT_EQ(0, ReadBlockPoolCounts().blocks);
  std::free(exact);
  std::free(larger);
}

TEST_F(BlockPoolFixture, SmallAndHugeBlocksGoStraightBack) {
  uint64_t released = ReadBlockPoolCounts().released;
  const size_t sizes[] = {1, 4096, kBlockPoolMinBytes - 64, kBlockPoolBytesMax + kMiB};
  for (size_t bytes : sizes) {
    GivePooledBlock(TakePooledBlock(bytes));
    EXPECT_EQ(0, ReadBlockPoolCounts().blocks) << bytes;
  }
  GivePooledBlock(nullptr);
  EXPECT_EQ(0, ReadBlockPoolCounts().blocks);
  // Never kept, so never released by the pool either.
  EXPECT_EQ(released, ReadBlockPoolCounts().released);
}

TEST_F(BlockPoolFixture, ThePoolKeepsItsBoundAndLetsTheOldestGo) {
  // More blocks than slots: the first ones given back go.
  std::vector<void*> given;
  for (int i = 0; i < kBlockPoolSlots + 3; ++i) {
    given.push_back(TakePooledBlock(kMiB));
    ++clock;
  }
  uint64_t released = ReadBlockPoolCounts().released;
  for (void* b : given) GivePooledBlock(b);
  BlockPoolCounts c = ReadBlockPoolCounts();
  EXPECT_EQ(kBlockPoolSlots, c.blocks);
  EXPECT_EQ(released + 3, c.released);
  std::set<void*> kept;
  for (int i = 0; i < kBlockPoolSlots; ++i) kept.insert(TakePooledBlock(kMiB));
  EXPECT_EQ(std::set<void*>(given.begin() + 3, given.end()), kept);
  for (void* b : kept) std::free(b);

  // Large blocks: the bytes bound holds before the slots run out.
  const size_t big = 7 * kMiB;
  for (int i = 0; i < kBlockPoolSlots; ++i) GivePooledBlock(TakePooledBlock(big + (size_t)i * 4096));
  c = ReadBlockPoolCounts();
  EXPECT_EQ((int)(kBlockPoolBytesMax / big), c.blocks);
  EXPECT_LE(c.bytes, kBlockPoolBytesMax);
}

TEST_F(BlockPoolFixture, TheTrimGivesBackWhatWaitedPastItsKeepTime) {
  GivePooledBlock(TakePooledBlock(kMiB));
  clock += kBlockPoolKeepMs / 2;
  GivePooledBlock(TakePooledBlock(2 * kMiB));
  TrimBlockPool(clock);
  EXPECT_EQ(2, ReadBlockPoolCounts().blocks);
  // A trim that read the clock before the last block came back keeps it.
  TrimBlockPool(clock - 10);
  EXPECT_EQ(2, ReadBlockPoolCounts().blocks);
  clock += kBlockPoolKeepMs / 2 + 1;
  uint64_t released = ReadBlockPoolCounts().released;
  TrimBlockPool(clock);
  BlockPoolCounts c = ReadBlockPoolCounts();
  EXPECT_EQ(1, c.blocks);
  EXPECT_EQ(released + 1, c.released);
  EXPECT_GE(c.bytes, 2 * kMiB);
  clock += kBlockPoolKeepMs;
  TrimBlockPool(clock);
  EXPECT_EQ(0, ReadBlockPoolCounts().blocks);
  // Across the clock's wrap-around the age still counts.
  clock = 0xFFFFFF00u;
  GivePooledBlock(TakePooledBlock(kMiB));
  clock += 0x200;
  TrimBlockPool(clock);
  EXPECT_EQ(1, ReadBlockPoolCounts().blocks);
  clock += kBlockPoolKeepMs;
  TrimBlockPool(clock);
  EXPECT_EQ(0, ReadBlockPoolCounts().blocks);
}

TEST_F(BlockPoolFixture, ThreadsTakingAndGivingNeverShareABlock) {
  // Each thread marks every block it holds with its own byte and checks the
  // mark before it gives the block back: a block handed to two threads at
  // once, or freed while held, shows (the sanitizers catch the rest).
  g_TestClock = nullptr;
  const size_t sizes[] = {kMiB, kMiB + 8192, 3 * kMiB / 2};
  std::vector<std::thread> threads;
  std::vector<int> faults(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &sizes, &faults] {
      for (int i = 0; i < 400; ++i) {
        size_t bytes = sizes[(i + t) % 3];
        uint8_t* b = (uint8_t*)TakePooledBlock(bytes);
        if (!b) {
          ++faults[t];
          continue;
        }
        b[0] = b[bytes / 2] = b[bytes - 1] = (uint8_t)(t + 1);
        std::this_thread::yield();
        if (b[0] != t + 1 || b[bytes / 2] != t + 1 || b[bytes - 1] != t + 1) ++faults[t];
        if (i % 7 == 0) TrimBlockPool(ClockMs());
        GivePooledBlock(b);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(0, faults[t]) << t;
  BlockPoolCounts c = ReadBlockPoolCounts();
  EXPECT_LE(c.blocks, kBlockPoolSlots);
  EXPECT_GT(c.reused, 0u);
  EXPECT_LE(c.bytes, kBlockPoolBytesMax);
  // The counts agree with what is kept: draining frees exactly those blocks.
  DrainBlockPool();
  EXPECT_EQ(c.released + (uint64_t)c.blocks, ReadBlockPoolCounts().released);
}
