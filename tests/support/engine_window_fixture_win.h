// The engine's windows made in the test program itself, as start-up makes
// them (window 0 framed, 320 x 240, and the auxiliary menu-bar window),
// with the object trees, for the in-process window and menu tests; boxes
// and reports go to a test log. Pump dispatches the thread's messages.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "test_support.h"

// Dispatches this thread's messages for about ms milliseconds (a WM_QUIT is
// dropped: the test program has no main loop to end).
void Pump(DWORD ms);

class EngineWindows {
 public:
  EngineWindows();
  ~EngineWindows();
  EngineWindows(const EngineWindows&) = delete;
  EngineWindows& operator=(const EngineWindows&) = delete;
  bool ok() const { return ok_; }
  std::vector<TestLogRecord> Records() const { return ReadTestLog(log_); }

  // Creates engine window index (a sub window closes by itself: state 3).
  HWND Create(int index);

 private:
  TempDir dir_;
  std::string log_;
  bool ok_ = false;
};
