// The frame pacing of the real program against the wall clock: 600 frames
// at the default 60 frames per second take 10 s. This is the one timed
// case the suite has; the pacing's decisions themselves are tested on a
// settable clock in tests/core.
#include <gtest/gtest.h>
#include <cstdio>
#include "e2e_runner_win.h"

namespace {

TEST(CorePacing, SixHundredFramesAtSixtyTakeTenSeconds) {
  QX_SKIP_WHEN_EMULATED();
  GameFolder game(MinimalProgram());
  ASSERT_TRUE(game.ok());
  // Frames 2..601 each follow a pacing wait; frame 602 ends the run.
  RunOptions run;
  run.env = {{"KZ_TEST_NO_SCRIPTS", "1"}, {"KZ_TEST_EXIT_FRAME", "602"}};
  run.timeoutMs = 30000;
  GameResult result;
  ASSERT_TRUE(RunGameToEnd(game, run, &result));
  EXPECT_EQ(result.exitCode, 0u);
  auto frames = result.records.Of("frames");
  ASSERT_EQ(frames.size(), 1u);
  unsigned n = 0, ms = 0;
  ASSERT_EQ(std::sscanf(frames[0].text.c_str(), "frames=%u ms=%u", &n, &ms), 2) << frames[0].text;
  EXPECT_EQ(n, 600u);
  EXPECT_GE(ms, 9700u);
  EXPECT_LE(ms, 10300u);
  std::printf("600 paced frames took %u ms\n", ms);
}

}  // namespace
