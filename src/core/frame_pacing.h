// Frame pacing: a 16.16 fixed-point frame interval of 65536000 / fps
// milliseconds, so that the average frame is exact without floating point
// (60 fps alternates 16 and 17 ms). An early frame sleeps to its deadline; a
// late one carries its lag, and a lag of three intervals or more skips the
// next frame's drawing when skipping is allowed. Runs on ClockMs/SleepMs, so
// tests drive it with the settable clock.
#pragma once
#include <cstdint>
#include "core/core_host.h"

struct PacingState {
  uint16_t intervalFraction;  // 16.16 remainder carried from frame to frame
  uint32_t lastDeadline;      // ms; the pacing base
  uint32_t frameTime;         // ms; read by the input poll
  uint32_t lastPacing;        // ms; when the previous pacing began
  uint8_t paced;              // a previous pacing exists
};
extern PacingState g_Pacing;

// Threaded mode: the frames run on the frame thread, and the pacing waits
// for the window procedure before it ends (see frame_gate.h).
extern uint8_t g_ThreadedMode;

// Each pacing hands the milliseconds since the previous pacing began (the
// first pacing: since the last deadline) to g_CoreHost.pacingElapsed.

// The whole milliseconds of the next interval; fps of 0 or below counts as
// 60 (a rate the frame-rate command never stores, but must not divide by).
uint32_t NextPacingInterval(PacingState* state, int32_t fps);
// Sleeps an early frame to its deadline or accounts a late one; returns the
// frame-skip decision for the next frame.
int8_t PacingWait();
// After a long load, so that the next frame does not try to catch up.
void ResetPacingClock();

// The split of a frame's time by phase, for the unattended runs that measure
// what an idle frame costs: while g_FrameSplitOn is set (only with the test
// log on), the frame step adds the clock's nanoseconds of each phase to
// g_FramePhaseNs; the pacing adds its own time without its sleep. Off, it
// costs one test of a byte per phase.
enum FramePhase {
  kPhasePump,     // between frames: the message pump
  kPhaseInput,    // the keyboard/cursor sample before the frame and its device poll
  kPhaseScripts,  // the scripts' pass (with the test seams around it)
  kPhaseDirty,    // the dirty pass
  kPhaseDrawing,  // composing the windows
  kPhasePacing,   // the pacing, its sleep left out
  kPhasePresent,  // asking the windows to show the frame, the menu bar, the popups
  kFramePhaseCount
};
extern uint8_t g_FrameSplitOn;
extern uint64_t g_FramePhaseNs[kFramePhaseCount];
// The precise clock in nanoseconds.
uint64_t FrameSplitNowNs();
