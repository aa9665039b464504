// The key machine, the cursor mapping, joystick keys, the cursor auto-hide
// and the inactive pause of the script clocks, driven without a window.
#include <gtest/gtest.h>
#include "core/frame_state.h"
#include "core/key_states.h"
#include "media/sound_channel.h"
#include "vm/declare_assign.h"
#include "vm/system_variables.h"
#include "vm/table_files.h"

namespace {

struct KeyFixture : ::testing::Test {
  void SetUp() override {
    ResetKeyStates();
    ResetCursorState();
    ResetInactivePause();
    g_InputSwitches = {1, 1, 0};
    g_ActiveWindowIndex = 0;
    for (CursorSample& c : g_Cursor) c = {};
  }
};

TEST_F(KeyFixture, HoldCounterFollowsPressAndRelease) {
  // pressed in frames 1-3, released in 4-5
  const uint8_t raw[] = {0x80, 0x80, 0x80, 0, 0};
  const int64_t hold[] = {1, 2, 3, -1, -2};
  const int8_t state[] = {2, 2, 2, 0, 0};
  for (int f = 0; f < 5; ++f) {
    g_Keys.raw[0x41] = raw[f];
    PollKeyboardKeys();
    EXPECT_EQ(g_Keys.hold[0x41], hold[f]) << "frame " << f + 1;
    EXPECT_EQ(g_Keys.state[0x41], state[f]) << "frame " << f + 1;
    EXPECT_EQ(g_Keys.hold[0], hold[f]) << "any key, frame " << f + 1;
  }
  EXPECT_EQ(g_Keys.presses[0x41], 1);
  // Two presses count twice.
  g_Keys.raw[0x41] = 0x80;
  PollKeyboardKeys();
  EXPECT_EQ(g_Keys.presses[0x41], 2);
}

TEST_F(KeyFixture, KeyboardSwitchesOffAndUnpolledKeys) {
  g_Keys.raw[0x0A] = 0x80;  // not in the polled list
  PollKeyboardKeys();
  EXPECT_EQ(g_Keys.hold[0x0A], 0);
  EXPECT_EQ(g_Keys.hold[0], -1);
  EXPECT_EQ(kPolledKeyboardKeyCount, 117);
}

TEST_F(KeyFixture, ScriptWrittenStateNeverLeavesTheTable) {
  g_VmHost.inputVariableWrite(kWriteKeyState, 0x41, 77);
  g_Keys.raw[0x41] = 0x80;
  PollKeyboardKeys();  // counts as down: hold goes on
  EXPECT_EQ(g_Keys.hold[0x41], 1);
  g_VmHost.inputVariableWrite(kWriteHoldCounter, 0x41, -5);  // sign must match: down
  EXPECT_EQ(g_Keys.hold[0x41], 0);
  g_VmHost.inputVariableWrite(kWriteHoldCounter, 0x41, 9);
  EXPECT_EQ(g_Keys.hold[0x41], 9);
  g_VmHost.inputVariableWrite(kWriteHoldCounter, 5000, 9);  // outside: ignored
}

struct MapCase {
  int32_t cx, cy, ox, oy, pw, ph, lw, lh;
  int32_t x, y;
  uint8_t outX, outY;
};

TEST(CursorMapping, ClientToLogicalWithOffsetsScaleAndMargins) {
  const MapCase cases[] = {
      {10, 20, 0, 0, 640, 480, 640, 480, 10, 20, 0, 0},     // same size
      {100, 50, 0, 0, 1280, 960, 640, 480, 50, 25, 0, 0},   // doubled
      {110, 50, 10, 0, 640, 480, 640, 480, 100, 50, 0, 0},  // offset
      {5, 50, 10, 0, 640, 480, 640, 480, -5, 50, 1, 0},     // in the left margin
      {655, 50, 10, 0, 640, 480, 640, 480, 645, 50, 1, 0},  // right margin
      {700, 50, 10, 0, 640, 480, 640, 480, 690, 50, 1, 1},  // past the client area
      {50, -1, 0, 0, 640, 480, 640, 480, 50, -1, 1, 1},     // above
      {639, 479, 0, 0, 640, 480, 640, 480, 639, 479, 0, 0}, // last pixel
      {640, 0, 0, 0, 640, 480, 640, 480, 640, 0, 1, 1},
      {30, 40, 0, 0, 0, 0, 640, 480, 30, 40, 0, 0},         // no presentation size: unscaled
  };
  for (const MapCase& c : cases) {
    CursorSample s{};
    MapClientToLogical(c.cx, c.cy, c.ox, c.oy, c.pw, c.ph, c.lw, c.lh, &s);
    EXPECT_EQ(s.x, c.x) << c.cx << "," << c.cy;
    EXPECT_EQ(s.y, c.y) << c.cx << "," << c.cy;
    EXPECT_EQ(s.outsideX, c.outX) << c.cx << "," << c.cy;
    EXPECT_EQ(s.outsideY, c.outY) << c.cx << "," << c.cy;
  }
  int32_t x, y;
  MapLogicalToClient(50, 25, 10, 4, 1280, 960, 640, 480, &x, &y);
  EXPECT_EQ(x, 110);
  EXPECT_EQ(y, 54);
}

TEST_F(KeyFixture, MouseKeysInsideAndOutside) {
  // A click inside registers; the wheel presses 5 or 6; key 7 is the latch.
  g_Keys.raw[1] = 0x80;
  PollMouseKeys(120, 0x80);
  EXPECT_EQ(g_Keys.hold[1], 1);
  EXPECT_EQ(g_Keys.hold[5], 1);
  EXPECT_EQ(g_Keys.hold[6], -1);
  EXPECT_EQ(g_Keys.hold[7], 1);
  // Dragged outside: the held button stays held.
  g_Cursor[0].outsideX = g_Cursor[0].outsideY = 1;
  PollMouseKeys(0, 0);
  EXPECT_EQ(g_Keys.hold[1], 2);
  // A new press of the right button outside is not registered.
  g_Keys.raw[2] = 0x80;
  PollMouseKeys(0, 0);
  EXPECT_LE(g_Keys.hold[2], 0);
  EXPECT_EQ(g_Keys.presses[2], 0);
  // Mouse input off or no active window: nothing runs.
  g_Cursor[0] = {};
  g_InputSwitches.mouse = 0;
  PollMouseKeys(0, 0);
  EXPECT_EQ(g_Keys.presses[2], 0);
}

TEST_F(KeyFixture, JoystickAxesButtonsAndDisconnect) {
  struct Case {
    uint32_t x, y;
    int64_t up, down, left, right;
  } cases[] = {
      {32767, 32767, -1, -1, -1, -1},  // at rest: neither direction
      {0, 0, 1, -1, 1, -1},
      {65535, 65535, -1, 1, -1, 1},
      {32768, 32766, 1, -1, -1, 1},
  };
  for (const Case& c : cases) {
    ResetKeyStates();
    g_Keys.state[384] = g_Keys.state[385] = g_Keys.state[386] = g_Keys.state[387] = 2;  // held before
    ApplyJoystickSample(0, {1, c.x, c.y, 0});
    EXPECT_EQ(g_Keys.hold[384], c.up) << c.x << "," << c.y;
    EXPECT_EQ(g_Keys.hold[385], c.down) << c.x << "," << c.y;
    EXPECT_EQ(g_Keys.hold[386], c.left) << c.x << "," << c.y;
    EXPECT_EQ(g_Keys.hold[387], c.right) << c.x << "," << c.y;
  }
  ResetKeyStates();
  ApplyJoystickSample(2, {1, 0, 0, (1u << 0) | (1u << 31)});
  int base = 384 + 36 * 2;
  EXPECT_EQ(g_Keys.hold[base + 0], 1);
  EXPECT_EQ(g_Keys.hold[base + 4], 1);
  EXPECT_EQ(g_Keys.hold[base + 35], 1);
  EXPECT_EQ(g_Keys.hold[base + 5], -1);
  // A joystick that fails to answer releases everything it held.
  ApplyJoystickSample(2, {0, 0, 0, 0xFFFFFFFF});
  EXPECT_EQ(g_Keys.hold[base + 0], -1);
  EXPECT_EQ(g_Keys.hold[base + 4], -1);
  EXPECT_EQ(g_Keys.hold[base + 35], -1);
  ApplyJoystickSample(16, {1, 0, 0, 0});  // no such slot: ignored
}

TEST_F(KeyFixture, CursorHidesAfterTheDelayAndWakes) {
  UpdateCursorAutoHide(1000, false);  // stamps
  EXPECT_EQ(g_CursorState.hidden, 1);
  UpdateCursorAutoHide(3500, false);  // exactly the delay: not yet
  EXPECT_EQ(g_CursorState.request, 0);
  UpdateCursorAutoHide(3501, false);
  EXPECT_EQ(g_CursorState.request, 2);
  EXPECT_EQ(g_CursorState.shown, 0);
  g_CursorState.request = 0;
  g_Keys.hold[7] = 1;  // mouse moved
  UpdateCursorAutoHide(3600, false);
  EXPECT_EQ(g_CursorState.hidden, 0);
  EXPECT_EQ(g_CursorState.request, 1);
  EXPECT_EQ(g_CursorState.shown, 1);
  // With the move wake switch off the movement no longer wakes it.
  g_CursorState = {0, 0, 1, 2500, 1, 1, 0, {0, 1, 1}};
  UpdateCursorAutoHide(9000, false);
  EXPECT_EQ(g_CursorState.hidden, 1);
  UpdateCursorAutoHide(9001, true);  // the menu bar wakes it
  EXPECT_EQ(g_CursorState.request, 1);
  // Auto-hide off: nothing changes.
  ResetCursorState();
  g_CursorState.autoHide = 0;
  UpdateCursorAutoHide(100000, false);
  EXPECT_EQ(g_CursorState.hidden, 0);
}

// A stand-in for the system's cursor display count: visible while >= 0.
int g_displayCount = 0;
void CountShowCursor(bool show) { g_displayCount += show ? 1 : -1; }

// Before a box or dialog the cursor is asked for and the request carried
// out at once: from each state the engine can be in, the box ends with the
// cursor visible, the state saying so, no request left, and the auto-hide
// starting over.
TEST_F(KeyFixture, ModalBoxesShowTheCursorFirst) {
  g_CoreHost.showSystemCursor = CountShowCursor;
  struct Case {
    const char* what;
    uint8_t shown, request;
    int countBefore;
  } cases[] = {
      {"hidden", 0, 0, -1},
      {"visible", 1, 0, 0},
      {"hide asked, not carried out", 0, 2, 0},
      {"show asked, not carried out", 1, 1, -1},
  };
  for (const Case& c : cases) {
    ResetCursorState();
    g_CursorState.shown = c.shown;
    g_CursorState.request = c.request;
    g_CursorState.hidden = 1;
    g_displayCount = c.countBefore;
    ShowCursorForModal();
    EXPECT_EQ(g_displayCount, 0) << c.what;
    EXPECT_EQ(g_CursorState.shown, 1) << c.what;
    EXPECT_EQ(g_CursorState.request, 0) << c.what;
    EXPECT_EQ(g_CursorState.hidden, 0) << c.what;
  }
  // The auto-hide hides it; a box shows it; the auto-hide counts its delay
  // again from the next frame and hides it once more.
  ResetCursorState();
  g_displayCount = 0;
  UpdateCursorAutoHide(1000, false);
  UpdateCursorAutoHide(3501, false);
  ApplyCursorRequest();
  EXPECT_EQ(g_displayCount, -1);
  ShowCursorForModal();
  EXPECT_EQ(g_displayCount, 0);
  UpdateCursorAutoHide(4000, false);
  UpdateCursorAutoHide(6500, false);
  ApplyCursorRequest();
  EXPECT_EQ(g_displayCount, 0) << "hidden before its delay";
  UpdateCursorAutoHide(6501, false);
  ApplyCursorRequest();
  EXPECT_EQ(g_displayCount, -1);
  // A frame whose delay runs out as the mouse moves keeps the count.
  ResetCursorState();
  g_displayCount = 0;
  UpdateCursorAutoHide(1000, false);
  g_Keys.hold[7] = 1;
  UpdateCursorAutoHide(3501, false);
  ApplyCursorRequest();
  EXPECT_EQ(g_displayCount, 0);
  EXPECT_EQ(g_CursorState.shown, 1);
  g_CoreHost.showSystemCursor = nullptr;
}

TEST_F(KeyFixture, InactivePauseHoldsTheEnabledClocks) {
  uint32_t saved[4];
  for (int k = 0; k < 4; ++k) saved[k] = g_ScriptClocks[k];
  for (int k = 0; k < 4; ++k) g_ScriptClocks[k] = 1000;
  UpdateInactivePause(false, 5000);  // keep-running on: no pause
  EXPECT_EQ(g_InactivePause.paused, 0);
  g_InactivePause.keepRunning = 0;
  g_InactivePause.clockEnable[2] = 0;
  UpdateInactivePause(false, 5000);
  EXPECT_EQ(g_InactivePause.paused, 1);
  EXPECT_EQ(g_SoundInactivePause, 1);
  UpdateInactivePause(false, 6000);  // still inactive: the start stays
  EXPECT_EQ(g_InactivePause.start, 5000u);
  UpdateInactivePause(true, 7500);
  EXPECT_EQ(g_InactivePause.paused, 0);
  EXPECT_EQ(g_SoundInactivePause, 0);
  EXPECT_EQ(g_ScriptClocks[0], 3500u);
  EXPECT_EQ(g_ScriptClocks[1], 3500u);
  EXPECT_EQ(g_ScriptClocks[2], 1000u);
  EXPECT_EQ(g_ScriptClocks[3], 3500u);
  // Switching keep-running on during a pause ends it without moving clocks.
  BeginInactivePause(8000);
  g_InactivePause.keepRunning = 1;
  UpdateInactivePause(false, 9000);
  EXPECT_EQ(g_InactivePause.paused, 0);
  EXPECT_EQ(g_ScriptClocks[0], 3500u);
  for (int k = 0; k < 4; ++k) g_ScriptClocks[k] = saved[k];
  ResetInactivePause();
}

TEST_F(KeyFixture, SystemVariablesReadTheKeys) {
  g_KeyCodeTable[3] = 0x41;
  g_Keys.raw[0x41] = 0x80;
  PollKeyboardKeys();
  PollKeyboardKeys();
  EXPECT_EQ(ReadSystemIntVariable(144, 0x41), 2);
  EXPECT_EQ(ReadSystemIntVariable(144, 0), 0);
  EXPECT_EQ(ReadSystemIntVariable(144, 5000), 0);
  EXPECT_EQ(ReadSystemIntVariable(147 + 3, 0), 2);
  EXPECT_EQ(ReadSystemIntVariable(281 + 3, 0), 2);
  EXPECT_EQ(ReadSystemIntVariable(409, 0), 0);
  ApplyJoystickSample(1, {1, 0, 32767, 1u << 2});
  EXPECT_EQ(ReadSystemIntVariable(276, 1), -1);  // up: y at rest
  EXPECT_EQ(ReadSystemIntVariable(278, 1), 1);   // left
  EXPECT_EQ(ReadSystemIntVariable(412, 1), 2);
  EXPECT_EQ(ReadSystemIntVariable(280, 32 + 2), 1);
  EXPECT_EQ(ReadSystemIntVariable(414, 32 + 2), 2);
  EXPECT_EQ(ReadSystemIntVariable(280, 16 * 32), 0);
  EXPECT_EQ(ReadSystemIntVariable(276, -1), 0);
  g_Cursor[0] = {12, 34, 0, 0};
  g_Cursor[2] = {56, 78, 0, 0};
  EXPECT_EQ(ReadSystemIntVariable(133, 0), 12);
  EXPECT_EQ(ReadSystemIntVariable(134, 0), 12);
  EXPECT_EQ(ReadSystemIntVariable(136, 0), 56);
  EXPECT_EQ(ReadSystemIntVariable(139, 0), 34);
  EXPECT_EQ(ReadSystemIntVariable(141, 0), 78);
  g_KeyCodeTable[3] = 0;
}

}  // namespace
