// The pass's keyboard and cursor sample against the platform's own answer:
// a pass after no message reuses the last sample, yet what changes without
// a message to this thread (a key state set by a modal loop, the cursor over
// a window laid on top) is seen within a bounded number of passes, and a
// moved window is seen at the next pass.
#include <gtest/gtest.h>
#include <windows.h>
#include "app/engine_windows_win.h"
#include "app/input_sampling.h"
#include "app/window_proc_win.h"
#include "core/key_states.h"
#include "core/screen_geometry.h"

namespace {

constexpr int kSide = 200;

struct InputSampleTest : ::testing::Test {
  HWND window = nullptr;
  EngineWindow record = {};
  EngineWindow* keptWindow0 = nullptr;

  void SetUp() override {
    window = CreateWindowExA(0, "STATIC", "sample", WS_POPUP | WS_VISIBLE, 120, 90, kSide, kSide, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    record.index = 0;
    record.hwnd = window;
    record.active = 1;
    record.width = kSide;
    record.height = kSide;
    keptWindow0 = g_EngineWindows[0];
    g_EngineWindows[0] = &record;
    // One client pixel a logical pixel.
    g_ScreenGeometry.logicalWidth = g_ScreenGeometry.clientWidth = g_ScreenGeometry.presentationWidth = kSide;
    g_ScreenGeometry.logicalHeight = g_ScreenGeometry.clientHeight = g_ScreenGeometry.presentationHeight = kSide;
    ResampleInputNextPass();
  }
  void TearDown() override {
    g_EngineWindows[0] = keptWindow0;
    ResampleInputNextPass();
    if (window) DestroyWindow(window);
  }

  // Where the platform says the cursor is, in the window's client pixels.
  POINT PlatformCursor() const {
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(window, &p);
    return p;
  }
  void PutCursorAt(int x, int y) const {
    POINT p{x, y};
    ClientToScreen(window, &p);
    ASSERT_TRUE(SetCursorPos(p.x, p.y));
  }
  // Passes until the sample shows the platform's cursor (0: at once).
  int PassesUntilCursorSeen(int limit) {
    POINT want = PlatformCursor();
    for (int pass = 0; pass < limit; ++pass) {
      SampleInput();
      if (record.cursorX == want.x && record.cursorY == want.y) return pass;
    }
    return -1;
  }
};

TEST_F(InputSampleTest, WhatMovesWithoutAMessageIsSeenWithinItsBound) {
  PutCursorAt(40, 50);
  ASSERT_EQ(PassesUntilCursorSeen(1), 0) << "a fresh sample reads the platform's cursor";
  EXPECT_EQ(record.outsideX, 0);
  EXPECT_EQ(record.outsideY, 0);

  // The cursor moves with no message to this thread (as over a window laid
  // on top): passes reuse the old place for a while, never longer than 32.
  PutCursorAt(70, 20);
  int seen = PassesUntilCursorSeen(64);
  EXPECT_GT(seen, 0) << "the cursor was read afresh on a pass with no message";
  EXPECT_LE(seen, 32);

  // A key state set with no message (as a modal loop inside a frame leaves
  // it) is seen within 8 passes.
  BYTE keys[256];
  GetKeyboardState(keys);
  keys['Q'] = 0x80;
  SetKeyboardState(keys);
  int keySeen = -1;
  for (int pass = 0; pass < 16 && keySeen < 0; ++pass) {
    SampleInput();
    if (g_Keys.raw['Q'] & 0x80) keySeen = pass;
  }
  keys['Q'] = 0;
  SetKeyboardState(keys);
  EXPECT_GE(keySeen, 0);
  EXPECT_LE(keySeen, 8);
}

TEST_F(InputSampleTest, AMovedWindowIsSeenAtTheNextPass) {
  PutCursorAt(60, 60);
  ASSERT_EQ(PassesUntilCursorSeen(1), 0);
  SampleInput();  // a pass that reuses the sample
  // The window moves under a still cursor: its procedure hears of it.
  RECT wr;
  GetWindowRect(window, &wr);
  ASSERT_TRUE(SetWindowPos(window, nullptr, wr.left + 25, wr.top + 15, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  DispatchWindowMessage(&record, window, WM_MOVE, 0, 0);
  POINT want = PlatformCursor();
  ASSERT_NE(want.x, 60);
  SampleInput();
  EXPECT_EQ(record.cursorX, want.x);
  EXPECT_EQ(record.cursorY, want.y);
}

TEST_F(InputSampleTest, AMessageTakesAFreshSample) {
  PutCursorAt(30, 30);
  ASSERT_EQ(PassesUntilCursorSeen(1), 0);
  PutCursorAt(90, 110);
  ++g_PumpedMessages;  // what the pump counts for each message it takes
  SampleInput();
  EXPECT_EQ(record.cursorX, 90);
  EXPECT_EQ(record.cursorY, 110);
}

}  // namespace
