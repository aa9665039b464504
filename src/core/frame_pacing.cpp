#include "core/frame_pacing.h"
#include "core/clock.h"
#include "core/frame_gate.h"
#include "core/frame_state.h"
#include <time.h>

PacingState g_Pacing = {0, 0, 0, 0, 0};
uint8_t g_ThreadedMode = 0;
static void NoYield() {}
uint8_t g_FrameSplitOn = 0;
uint64_t g_FramePhaseNs[kFramePhaseCount] = {};

uint64_t FrameSplitNowNs() {
  // POSIX's monotonic clock, which the MinGW runtime gives as well (<chrono>
  // does not build in the program's Shift-JIS character set).
  timespec t;
  if (clock_gettime(CLOCK_MONOTONIC, &t) != 0) return 0;
  return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

constexpr uint32_t kLagForgetMs = 250;

uint32_t NextPacingInterval(PacingState* state, int32_t fps) {
  if (fps <= 0) fps = 60;
  uint32_t interval16 = (uint32_t)(65536000 / fps);
  uint32_t acc = (uint32_t)state->intervalFraction + interval16;
  state->intervalFraction = (uint16_t)(acc & 0xFFFF);
  return acc >> 16;
}

static int8_t PacingWaitTimed(uint64_t* sleptNs);

int8_t PacingWait() {
  if (!g_FrameSplitOn) return PacingWaitTimed(nullptr);
  uint64_t slept = 0, t0 = FrameSplitNowNs();
  int8_t decision = PacingWaitTimed(&slept);
  uint64_t spent = FrameSplitNowNs() - t0;
  g_FramePhaseNs[kPhasePacing] += spent > slept ? spent - slept : 0;
  return decision;
}

static int8_t PacingWaitTimed(uint64_t* sleptNs) {
  uint32_t interval = NextPacingInterval(&g_Pacing, g_FramesPerSecond);
  uint32_t now = ClockMs();
  g_Pacing.frameTime = now;
  uint32_t elapsed = now - g_Pacing.lastDeadline;
  // The players move by the time from one pacing to the next, the whole
  // frame with its sleep: the time since the deadline alone leaves the sleep
  // out and would slow them down the faster the frames are drawn.
  uint32_t passed = g_Pacing.paced ? now - g_Pacing.lastPacing : elapsed;
  g_Pacing.lastPacing = now;
  g_Pacing.paced = 1;
  if (g_CoreHost.pacingElapsed) g_CoreHost.pacingElapsed(passed);
  g_PacingFlag.store(1);
  int8_t decision = 0;
  if (elapsed < interval) {
    uint64_t t0 = sleptNs ? FrameSplitNowNs() : 0;
    if (g_CoreHost.pacingSleep && !g_TestClock) g_CoreHost.pacingSleep(interval - elapsed);
    else SleepMs(interval - elapsed);
    if (sleptNs) *sleptNs += FrameSplitNowNs() - t0;
    g_Pacing.lastDeadline += interval;
    g_Pacing.frameTime = ClockMs();
  } else {
    uint32_t lag = elapsed - interval;
    if (lag >= kLagForgetMs) lag = 0;
    decision = (lag >= 3 * interval && g_FrameSkipAllowed) ? 1 : 0;
    g_Pacing.frameTime = now + lag;
    g_Pacing.lastDeadline = now + lag;
  }
  if (g_ThreadedMode) {
    LeavePacingGate(g_CoreHost.pacingYield ? g_CoreHost.pacingYield : NoYield);
    g_Pacing.frameTime = ClockMs();
  } else {
    g_PacingFlag.store(0);
  }
  return decision;
}

void ResetPacingClock() { g_Pacing.lastDeadline = ClockMs(); }
