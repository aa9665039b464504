// The Win32 side of the input: the keyboard and cursor sample of each main
// loop pass, the frame's device poll (mouse and wheel latches, joysticks,
// cursor requests, the window activity) and the joystick set-up. The key
// machine and the coordinate arithmetic live in key_states.cpp.
#include "app/input_sampling.h"
#include <windows.h>
#include <mmsystem.h>
#include <cstring>
#include "core/clock.h"
#include "app/engine_windows_win.h"
#include "core/engine_globals.h"
#include "core/key_states.h"
#include "app/engine_main_win.h"
#include "core/frame_pacing.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "vm/script_thread.h"
#include "app/window_proc_win.h"
#include "app/full_screen_win.h"
#include "app/window_commands_win.h"

static int g_joystickCount = 0;
static JOYINFOEX g_joystickInfo[kJoystickSlots];
static uint8_t g_joystickConnected[kJoystickSlots];

uint32_t g_PumpedMessages = 0;

namespace {

// What the last sample read: each read costs the Wine server (and the X
// server for the cursor) a round trip, which at 60 passes a second is most
// of what an idle frame costs. A pass that follows no message and finds the
// cursor where the last one left it, inside window 0's picture, reuses it.
struct InputSample {
  uint8_t valid;       // a full sample of an active window was read
  uint8_t cleared;     // the inactive pass cleared the system's key state
  uint32_t pumped;     // g_PumpedMessages at that sample
  uint32_t keysAge;    // passes since the keyboard was last read
  uint32_t cursorAge;  // passes since the cursor was last read
  BYTE keys[256];      // GetKeyboardState's answer
};
InputSample g_sample;
// Even with no message, every so many passes read afresh. The keyboard: a
// modal loop inside a frame takes key messages this pump never counts.
// The cursor: over a window laid on top of ours it moves with no message to
// this thread; it costs four times the keyboard's read, and the position is
// all that goes stale (a window moved or resized sends its own message, and
// the window procedure asks for a fresh sample then).
constexpr uint32_t kKeysSampleEvery = 8;
constexpr uint32_t kCursorSampleEvery = 32;

// Which parts of the last sample still hold for this pass.
struct SampleReuse {
  bool keys, cursor;
};

SampleReuse SampleStillHolds() {
  if (!g_sample.valid || g_sample.pumped != g_PumpedMessages) return {false, false};
  SampleReuse reuse{++g_sample.keysAge < kKeysSampleEvery, ++g_sample.cursorAge < kCursorSampleEvery};
  // Outside the picture the cursor moves with no message to this thread.
  const EngineWindow* w0 = g_EngineWindows[0];
  const CursorSample& c = g_Cursor[0];
  if (!w0 || !w0->hwnd || c.outsideX != 0 || c.outsideY != 0) reuse.cursor = false;
  return reuse;
}

}  // namespace

void ResampleInputNextPass() {
  g_sample.valid = 0;
  g_sample.cleared = 0;
}

void SampleInput() {
  g_ActiveWindowIndex = -1;
  for (int i = 0; i < kEngineWindowCount; ++i) {
    if (g_EngineWindows[i] && g_EngineWindows[i]->active) {
      g_ActiveWindowIndex = i;
      break;
    }
  }
  if (g_ActiveWindowIndex < 0) {
    g_sample.valid = 0;
    memset(g_Keys.raw, 0, sizeof g_Keys.raw);
    // Cleared already, and no message since that could have set a key.
    if (g_sample.cleared && g_sample.pumped == g_PumpedMessages) return;
    BYTE cleared[256] = {};
    SetKeyboardState(cleared);
    g_sample.cleared = 1;
    g_sample.pumped = g_PumpedMessages;
    return;
  }
  g_sample.cleared = 0;
  SampleReuse reuse = SampleStillHolds();
  if (reuse.keys) {
    memcpy(g_Keys.raw, g_sample.keys, sizeof g_sample.keys);
  } else {
    GetKeyboardState(g_Keys.raw);
    memcpy(g_sample.keys, g_Keys.raw, sizeof g_sample.keys);
    g_sample.keysAge = 0;
  }
  if (g_TouchFlag > 0) {
    // A touch holds the left button for one sample after the next.
    if (g_TouchFlag == 1) g_Keys.raw[1] = 0x80;
    g_TouchFlag--;
  }
  if (reuse.cursor) return;
  g_sample.valid = 0;
  POINT screen;
  if (!GetCursorPos(&screen)) return;
  for (int i = 0; i < kEngineWindowCount; ++i) {
    EngineWindow* w = g_EngineWindows[i];
    CursorSample& c = g_Cursor[i];
    if (!w || !w->hwnd) {
      c = CursorSample{0, 0, 1, 1};
      continue;
    }
    POINT p = screen;
    ScreenToClient(w->hwnd, &p);
    if (i == 0) {
      // A centred picture (full screen, maximised) starts at its offset.
      int32_t ox, oy;
      MainPresentationOffset(&ox, &oy);
      MapClientToLogical(p.x, p.y, ox, oy, g_ScreenGeometry.presentationWidth, g_ScreenGeometry.presentationHeight, w->width, w->height, &c);
    } else {
      MapClientToLogical(p.x, p.y, 0, 0, 0, 0, w->width, w->height, &c);
    }
    w->cursorX = c.x;
    w->cursorY = c.y;
    w->outsideX = c.outsideX;
    w->outsideY = c.outsideY;
  }
  g_sample.valid = 1;
  g_sample.pumped = g_PumpedMessages;
  g_sample.cursorAge = 0;
}

static void PollJoysticks() {
  if (!g_JoysticksPresent) return;
  memset(g_joystickConnected, 0, sizeof g_joystickConnected);
  for (int j = 0; j < g_joystickCount; ++j) {
    JOYINFOEX& info = g_joystickInfo[j];
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS;
    JoystickSample s{};
    if (joyGetPosEx((UINT)j, &info) == JOYERR_NOERROR) {
      g_joystickConnected[j] = 1;
      s = JoystickSample{1, (uint32_t)info.dwXpos, (uint32_t)info.dwYpos, (uint32_t)info.dwButtons};
    }
    ApplyJoystickSample(j, s);
  }
}

static bool MainWindowActive() { return g_EngineWindows[0] && g_EngineWindows[0]->active; }

// The runner's wait while the inactive pause holds it: the pause is updated
// and, without a frame thread, the window messages that end it are handled
// here. Non-zero when the engine is to stop.
int WaitWhileInactivePaused() {
  UpdateInactivePause(MainWindowActive(), ClockMs());
  if (!g_ThreadedMode) {
    MSG last;
    if (!PumpMessages(&last)) {
      SetStopFlag();
      return 1;
    }
  }
  if (g_StopFlag) return 1;
  Sleep(10);
  return 0;
}

int InitJoysticks() {
  UINT count = joyGetNumDevs();
  if (count < 1) {
    g_joystickCount = 0;
    return 0;
  }
  g_joystickCount = count > (UINT)kJoystickSlots ? kJoystickSlots : (int)count;
  memset(g_joystickInfo, 0, sizeof g_joystickInfo);
  for (JOYINFOEX& info : g_joystickInfo) {
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS;
  }
  return 1;
}

void PollInputDevices() {
  PollMouseKeys(g_WheelDelta, g_MouseMovedLatch);
  g_MouseMovedLatch = 0;
  g_WheelDelta = 0;
  if (g_InputSwitches.keyboard) PollKeyboardKeys();
  if (g_InputSwitches.joystick) PollJoysticks();
  bool menuBar = g_FullScreen && g_HelperWindow && IsWindowVisible(g_HelperWindow);
  uint32_t now = ClockMs();
  UpdateCursorAutoHide(now, menuBar);
  ApplyCursorRequest();
  for (EngineWindow* w : g_EngineWindows)
    if (w && w->active && w->hwnd && IsIconic(w->hwnd)) w->active = 0;
  UpdateInactivePause(MainWindowActive(), now);
  RunShapeDragRequest();
}
