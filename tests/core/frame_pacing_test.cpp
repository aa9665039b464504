// Frame pacing on the settable clock: the 16.16 interval, the early sleep,
// the late lag with its skip decision, frame rates that must not divide by
// zero, and the time the pacing hands to the E-mote players.
#include <gtest/gtest.h>
#include <numeric>
#include <vector>
#include "core/clock.h"
#include "core/frame_gate.h"
#include "core/frame_pacing.h"
#include "core/frame_state.h"

namespace {
struct PacingFixture : ::testing::Test {
  uint32_t clock = 100000;
  void SetUp() override {
    clock = 100000;
    g_TestClock = &clock;
    g_Pacing = PacingState{0, clock, 0, 0, 0};
    g_FramesPerSecond = 60;
    g_FrameSkipAllowed = 1;
    g_ThreadedMode = 0;
  }
  void TearDown() override {
    g_TestClock = nullptr;
    g_CoreHost.pacingElapsed = nullptr;
  }
};

std::vector<uint32_t> g_handedOver;
void RecordHandedOver(uint32_t ms) { g_handedOver.push_back(ms); }
}  // namespace

TEST_F(PacingFixture, SixtyFramesAlternateSixteenAndSeventeen) {
  PacingState s = {0, 0, 0, 0, 0};
  uint32_t total = 0;
  int counts[2] = {0, 0};
  for (int i = 0; i < 60; ++i) {
    uint32_t iv = NextPacingInterval(&s, 60);
    ASSERT_TRUE(iv == 16 || iv == 17) << iv;
    counts[iv - 16]++;
    total += iv;
  }
  // 65536000 / 60 = 1092266 (16.16): 60 intervals make 999 or 1000 ms.
  EXPECT_GE(total, 999u);
  EXPECT_LE(total, 1000u);
  EXPECT_GT(counts[0], 0);
  EXPECT_GT(counts[1], 0);
}

TEST_F(PacingFixture, EarlyFrameSleepsToItsDeadline) {
  clock += 5;  // the frame's work took 5 ms
  EXPECT_EQ(0, PacingWait());
  EXPECT_EQ(100000u + 16u, clock);  // slept 11 ms to the first 16 ms deadline
  EXPECT_EQ(100016u, g_Pacing.lastDeadline);
  EXPECT_EQ(0, g_PacingFlag.load());
}

TEST_F(PacingFixture, LagDecisionsAtSixtyFramesPerSecond) {
  struct Case {
    uint32_t lag;
    int8_t skip;
    uint32_t carried;  // lag carried into the next deadline
  } cases[] = {{40, 0, 40}, {52, 1, 52}, {300, 0, 0}, {249, 1, 249}, {250, 0, 0}};
  for (const Case& c : cases) {
    SetUp();
    // The first interval is 16 ms: elapsed = 16 + lag.
    clock += 16 + c.lag;
    uint32_t now = clock;
    EXPECT_EQ(c.skip, PacingWait()) << "lag " << c.lag;
    EXPECT_EQ(now, clock) << "a late frame never sleeps";
    EXPECT_EQ(now + c.carried, g_Pacing.lastDeadline) << "lag " << c.lag;
  }
  SetUp();
  g_FrameSkipAllowed = 0;
  clock += 16 + 52;
  EXPECT_EQ(0, PacingWait()) << "skipping not allowed";
}

TEST_F(PacingFixture, NonPositiveFrameRatesNeverDivideByZero) {
  for (int32_t fps : {0, -1, -60}) {
    SetUp();
    g_FramesPerSecond = fps;
    clock += 1;
    PacingWait();
    uint32_t slept = clock - 100001;
    EXPECT_TRUE(slept == 15 || slept == 16) << fps;
  }
}

// Whatever the frames' work takes -- early frames that sleep, late ones
// that do not, a lag too long to carry -- the players are handed the time
// from one pacing to the next, so an animation keeps to the clock.
TEST_F(PacingFixture, ThePlayersAreHandedTheClockTimeBetweenPacings) {
  struct Case {
    const char* what;
    std::vector<uint32_t> work;  // ms of work before each pacing
  } cases[] = {
      {"early frames", {5, 5, 5, 5, 5, 5}},
      {"late frames", {30, 30, 30, 30}},
      {"mixed, with a lag forgotten", {5, 40, 2, 400, 1, 16}},
  };
  for (const Case& c : cases) {
    SetUp();
    g_handedOver.clear();
    g_CoreHost.pacingElapsed = RecordHandedOver;
    uint32_t firstPacing = 0, lastPacing = 0;
    for (size_t i = 0; i < c.work.size(); ++i) {
      clock += c.work[i];
      (i == 0 ? firstPacing : lastPacing) = clock;
      PacingWait();
    }
    ASSERT_EQ(g_handedOver.size(), c.work.size()) << c.what;
    EXPECT_EQ(g_handedOver[0], c.work[0]) << c.what << ": the first pacing, since the deadline";
    EXPECT_EQ(std::accumulate(g_handedOver.begin() + 1, g_handedOver.end(), 0u), lastPacing - firstPacing) << c.what;
  }
}
