// Key states of the keyboard, mouse, wheel and joysticks: the per-key state
// machine run once per frame over the sampled raw states, the cursor's
// logical position with its outside flags, the cursor auto-hide and the
// inactive-window and script-requested pauses of the script clocks.
// Platform-free: the Win32 sampling (input_sampling_win.cpp) fills the raw
// states and calls in.
#pragma once
#include <cstdint>
#include "core/core_host.h"

constexpr int kKeyTableSize = 1024;
constexpr int kInputWindowCount = 4;
constexpr int kJoystickSlots = 16;
constexpr int kJoystickKeys = 36;
constexpr int kJoystickFirstKey = 384;

struct KeyInputState {
  uint8_t raw[kKeyTableSize];       // bit 7 set while pressed in this sample
  int8_t state[kKeyTableSize];      // 0 up, 2 down
  int64_t hold[kKeyTableSize];      // n > 0 held n frames, -n released n frames ago
  int64_t presses[kKeyTableSize];
};
extern KeyInputState g_Keys;

typedef void (*KeyStateCallback)(int key);
// Indexed by key state + (raw bit 7 ? 1 : 0).
extern KeyStateCallback KeyStateTable[4];
void KeyHoldDecrement(int key);
void KeyPress(int key);
void KeyRelease(int key);
void KeyHoldIncrement(int key);
// Runs the key's callback for its raw state (keys outside the table: nothing).
void RunKeyCallback(int key);
// Clears every key's state, counter and press count.
void ResetKeyStates();

// Per-window cursor in logical coordinates and its outside flags.
struct CursorSample {
  int32_t x, y;
  uint8_t outsideX, outsideY;
};
extern CursorSample g_Cursor[kInputWindowCount];
// Window 0: client position (cx, cy) to logical coordinates; the picture is
// presented at (offsetX, offsetY) with presentW × presentH pixels for a
// logical screen of logicalW × logicalH.
void MapClientToLogical(int32_t cx, int32_t cy, int32_t offsetX, int32_t offsetY, int32_t presentW, int32_t presentH,
                        int32_t logicalW, int32_t logicalH, CursorSample* out);
// Logical to client coordinates (the mouse command's cursor placement).
void MapLogicalToClient(int32_t lx, int32_t ly, int32_t offsetX, int32_t offsetY, int32_t presentW, int32_t presentH,
                        int32_t logicalW, int32_t logicalH, int32_t* cx, int32_t* cy);

// Switches and latches the frame's poll reads.
struct InputSwitches {
  uint8_t keyboard;   // default 1
  uint8_t mouse;      // default 1
  uint8_t joystick;   // polling, default 0
};
extern InputSwitches g_InputSwitches;
extern int32_t g_ActiveWindowIndex;  // -1 none

// The 117 keyboard keys the poll walks, in order.
extern const uint8_t kPolledKeyboardKeys[];
extern const int kPolledKeyboardKeyCount;

// Mouse keys 1..7 of a frame: wheel delta and mouse-moved latch as the
// window procedure left them; window 0's outside flags decide whether new
// presses count. Runs the callbacks of keys 1..7.
void PollMouseKeys(int16_t wheelDelta, uint8_t movedLatch);
// Runs the keyboard keys and key 0 (any key).
void PollKeyboardKeys();

// One joystick's sample: connected false releases all its keys.
struct JoystickSample {
  uint8_t connected;
  uint32_t x, y, buttons;
};
void ApplyJoystickSample(int joystick, const JoystickSample& s);

// Cursor auto-hide of window 0.
struct CursorState {
  uint8_t shown;        // default 1
  uint8_t request;      // 1 show, 2 hide, 0 none
  uint8_t autoHide;     // default 1
  uint32_t delayMs;     // default 2500
  uint8_t mode;         // default 1
  uint8_t hidden;       // the cursor-hidden byte
  uint32_t stamp;
  uint8_t wake[3];      // mouse move, buttons, wheel (default 1)
};
extern CursorState g_CursorState;
void ResetCursorState();
// One frame of the auto-hide; menuBarShown: the full-screen menu bar.
void UpdateCursorAutoHide(uint32_t nowMs, bool menuBarShown);
// Asks for the cursor: the auto-hide starts over, and a cursor the engine
// hid (or was about to hide) is to be shown.
void RequestCursorShow();
// Carries out a pending request through g_CoreHost.showSystemCursor and clears it.
void ApplyCursorRequest();
// Both at once: every modal box and dialog calls this first, so that the
// cursor is visible over it.
void ShowCursorForModal();

// The inactive pause of the script clocks.
struct InactivePause {
  uint8_t keepRunning;   // default 1: no pause
  uint8_t paused;
  uint64_t start;
  uint8_t clockEnable[4];  // default 1
};
extern InactivePause g_InactivePause;
void ResetInactivePause();
void BeginInactivePause(uint32_t nowMs);
void EndInactivePause(uint32_t nowMs);
void UpdateInactivePause(bool mainWindowActive, uint32_t nowMs);
// True while the runner must hold its commands at the gate. Inline: the
// runner asks before every instruction.
inline bool InactivePauseActive() { return !g_InactivePause.keepRunning && g_InactivePause.paused; }
// The pause's news (whether it holds, whether the scripts keep running)
// goes out through g_CoreHost (core/core_host.h).

// The drag pause (system functions 20011 on, 20012 off): while it is on, a
// drag of the main window's caption holds the script clocks.
extern uint8_t g_DragPauseSwitch;

// The pause a script asks for (system functions 20013 and 20014): apart
// from the inactive pause, but holding the same enabled clocks.
struct ScriptClockPause {
  uint8_t paused;
  uint32_t start;
};
extern ScriptClockPause g_ScriptClockPause;
// Begins it unless one runs (the first start time stays).
void BeginScriptClockPause(uint32_t nowMs);
// Ends a running one: the enabled clocks are held for its length.
void EndScriptClockPause(uint32_t nowMs);

// What a key-state system variable write changes.
enum InputWriteKind { kWriteHoldCounter = 3, kWriteKeyState };
// The hold counter rule: while the key is up (state 0) the counter keeps
// only a negative value, while it is down only a positive one, else 0.
int64_t HoldCounterValue(uint8_t keyState, int64_t value);
// The writes of the key-state system variables (the program wires it as
// the VM's input-variable write hook).
void WriteKeyVariable(int kind, int32_t key, int64_t value);
