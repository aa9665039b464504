// Test seams of unattended runs. They act only while KZ_TEST_LOG is set, so
// a player's run never sees them: end the run after a number of frames,
// make a fatal report at a frame, start with a window state, act on a close
// event the way a script would, pretend a Windows build number, and run
// frames without compiled scripts.
#pragma once
#include <cstdint>

struct TestSeams {
  uint64_t exitAtFrame;        // KZ_TEST_EXIT_FRAME: the frame returns 1
  uint64_t fatalAtFrame;       // KZ_TEST_FATAL_FRAME: fatal report 100010
  int32_t windowState;         // KZ_TEST_WINDOW_STATE: -1 none
  uint8_t quitOnCloseEvent;    // KZ_TEST_QUIT_ON_CLOSE: a close event ends the run
  int64_t osBuild;             // KZ_TEST_OS_BUILD: -1 none
  uint8_t noScripts;           // KZ_TEST_NO_SCRIPTS: run frames without the script VM
};
extern TestSeams g_TestSeams;

void LoadTestSeams();
// Called by the frame after its script pass; returns 1 to end the run.
int RunTestSeams(uint64_t frame, uint8_t* closeEvent);
