// The frame step, the engine's heart: one frame's order (the movie's tick,
// the input devices' poll, the script passes, the dirty pass, the drawing of
// the windows, the pacing, the presentation) over a small record of what the
// platform does with its windows. The Windows side (frame_step_win.cpp)
// hands over its record from the main loop or the frame thread; the tests
// run the same order with the headless record, which has no windows.
#pragma once
#include <cstdint>
#include "core/frame_pacing.h"

// What the frame step asks of the platform. A null entry is a platform
// without it (the headless record leaves every one null).
struct FramePlatform {
  // True while the frames are held (the quit confirmation box is open).
  bool (*framesHeld)();
  // The frame's poll of the input devices, after the movie's tick.
  void (*pollInput)();
  // Composes what each window's layers marked; non-zero ends the frames.
  int8_t (*drawWindows)();
  // After the first frame's drawing: the main window shows.
  void (*firstFrameDrawn)();
  // After the pacing: the full screen's menu bar follows the cursor.
  void (*afterPacing)();
  // Asks each window to show what this frame drew; non-zero ends the frames.
  int (*requestPaints)();
  // After the layers' marks are reset: the windows' own marks go too.
  void (*resetWindowMarks)();
  // Last: a popup menu the scripts asked for opens.
  void (*afterPresent)();
};

// No windows, no devices: the frame's order alone, for the tests.
extern const FramePlatform kHeadlessFramePlatform;

// One frame; non-zero ends the frames (the stop flag, a failed window, a
// test seam's end of the run).
int8_t RunFrameStep(const FramePlatform& platform);

// Back to the state before the first frame: no frame skip pending, the
// first frame still to show the main window, no split mark.
void ResetFrameStep();

// The split of the frame's time (only while the measuring seam is on): the
// time since the previous mark goes to the phase that just ended. The main
// loop marks the pump and the input sample it takes before each frame.
void SplitMark(FramePhase ended);
