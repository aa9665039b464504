// The Win32 side of the input: the keyboard and cursor sample of each main
// loop pass, the frame's device poll (mouse and wheel latches, joysticks,
// cursor requests, the window activity) and the joystick set-up. The key
// machine and the coordinate arithmetic live in key_states.cpp.
#include "app/input_sampling.h"
#include <windows.h>
#include <mmsystem.h>
#include <cstring>
#include "core/clock.h"
#include "core/engine_windows_win.h"
#include "core/engine_globals.h"
#include "core/key_states.h"
#include "app/engine_main_win.h"
#include "core/frame_pacing.h"
#include "core/startup_state.h"
#include "vm/script_thread.h"
#include "app/window_proc_win.h"
#include "app/full_screen_win.h"
#include "app/window_commands_win.h"

static int g_joystickCount = 0;
static JOYINFOEX g_joystickInfo[kJoystickSlots];
static uint8_t g_joystickConnected[kJoystickSlots];

void SampleInput() {
  g_ActiveWindowIndex = -1;
  for (int i = 0; i < kEngineWindowCount; ++i) {
    if (g_EngineWindows[i] && g_EngineWindows[i]->active) {
      g_ActiveWindowIndex = i;
      break;
    }
  }
  if (g_ActiveWindowIndex < 0) {
    memset(g_Keys.raw, 0, sizeof g_Keys.raw);
    BYTE cleared[256] = {};
    SetKeyboardState(cleared);
    return;
  }
  GetKeyboardState(g_Keys.raw);
  if (g_TouchFlag > 0) {
    // A touch holds the left button for one sample after the next.
    if (g_TouchFlag == 1) g_Keys.raw[1] = 0x80;
    g_TouchFlag--;
  }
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
      MapClientToLogical(p.x, p.y, ox, oy, g_PresentationWidth, g_PresentationHeight, w->width, w->height, &c);
    } else {
      MapClientToLogical(p.x, p.y, 0, 0, 0, 0, w->width, w->height, &c);
    }
    w->cursorX = c.x;
    w->cursorY = c.y;
    w->outsideX = c.outsideX;
    w->outsideY = c.outsideY;
  }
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
static int WaitWhilePaused() {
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
  InstallKeyStateCallbacks();
  g_PausedGateWaitHook = WaitWhilePaused;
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
