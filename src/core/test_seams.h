// Test seams of unattended runs. They act only while KZ_TEST_LOG is set, so
// a player's run never sees them: end the run after a number of frames (and
// record how long the paced frames took), make a fatal report at a frame,
// start with a window state, act on a close event the way a script would,
// pretend a Windows build number, a missing build-size resource or a frame
// buffer without memory, show the real boxes, run frames without compiled
// scripts, and record how the shutdown left the
// engine threads.
#pragma once
#include <cstdint>

struct TestSeams {
  uint64_t exitAtFrame;        // KZ_TEST_EXIT_FRAME: the frame returns 1
  uint64_t fatalAtFrame;       // KZ_TEST_FATAL_FRAME: fatal report 100010, then a warning
  int32_t windowState;         // KZ_TEST_WINDOW_STATE: -1 none
  uint8_t quitOnCloseEvent;    // KZ_TEST_QUIT_ON_CLOSE: a close event ends the run
  int64_t osBuild;             // KZ_TEST_OS_BUILD: -1 none
  uint8_t noScripts;           // KZ_TEST_NO_SCRIPTS: run frames without the script VM
  int64_t buildSize;           // KZ_TEST_BUILD_SIZE: the build-size resource's value (0 missing); -1 none
  uint8_t noFrameMemory;       // KZ_TEST_NO_FRAME_MEMORY: a window's frame buffer finds no memory
  uint8_t realBoxes;           // KZ_TEST_REAL_BOXES: boxes and dialogs are shown (and still recorded)
};
extern TestSeams g_TestSeams;

void LoadTestSeams();

// The unattended run's hooks on the frame step, one record that start-up
// installs once when the test log is on (app/unattended_run_win.h); null in
// a player's run, and then the frame step calls none of them.
struct FrameSeams {
  // Before the script pass: false holds the scripts for this frame.
  bool (*beforeScripts)(uint64_t frame);
  // After it, before the dirty pass: 1 ends the run.
  int (*afterScripts)(uint64_t frame);
};
extern const FrameSeams* g_FrameSeams;
// Called by the frame after its script pass; returns 1 to end the run. The
// frame that ends the run by KZ_TEST_EXIT_FRAME appends a record "frames"
// with the text "frames=N ms=T": the N frames from the second on (the first
// that follows a pacing wait) and the milliseconds they took.
int RunTestSeams(uint64_t frame, uint8_t* closeEvent);
// After the shutdown: a record "shutdown" with the text
// "frame=F sound=S window=W" (the frame- and sound-thread status bytes and
// 1 when the main window was ever created).
void RecordShutdown(uint8_t frameStatus, uint8_t soundStatus, uint8_t mainWindowCreated);
