/*
 * Turns raw key samples into hold counters and press counts, converts cursor positions between
 * client and logical coordinates, and decides when the cursor hides and when the script clocks
 * stand still. Raw states and g_Cursor[0] must be filled before the polls run, since these pass
 * the samples through RunKeyCallback into g_Keys. The cursor auto-hide then reads the resulting
 * counters, and its decision stays a pending request until ApplyCursorRequest. Pauses record a
 * start time and, when they end normally, move g_ScriptClocks forward by the time that passed.
 */
#include "core/key_states.h"
#include "core/engine_lock.h"
#include "core/frame_state.h"
#include <cstring>

KeyInputState g_Keys;
// The order is the state machine: 0 stays up, 1 goes down, 2 goes up, 3 stays down. A key held for
// two samples and then let go counts 1, 2, -1, -2.
KeyStateCallback KeyStateTable[4] = {KeyHoldDecrement, KeyPress, KeyRelease, KeyHoldIncrement};
CursorSample g_Cursor[kInputWindowCount];
InputSwitches g_InputSwitches = {1, 1, 0};
int32_t g_ActiveWindowIndex = -1;
CursorState g_CursorState = {1, 0, 1, 2500, 1, 0, 0, {1, 1, 1}};
InactivePause g_InactivePause = {1, 0, 0, {1, 1, 1, 1}};

void KeyHoldDecrement(int key) { g_Keys.hold[key]--; }
// Sets the counter instead of adding to it, so a key released 40 frames ago goes from -40 straight
// to 1.
void KeyPress(int key) {
  g_Keys.hold[key] = 1;
  g_Keys.state[key] = 2;
  g_Keys.presses[key]++;
}
void KeyRelease(int key) {
  g_Keys.hold[key] = -1;
  g_Keys.state[key] = 0;
}
void KeyHoldIncrement(int key) { g_Keys.hold[key]++; }

void RunKeyCallback(int key) {
  if (key < 0 || key >= kKeyTableSize) return;
  // A script may have written any state: only 0 and 2 are states, anything
  // else counts as down so that the table index stays inside 0..3.
  int index = (g_Keys.state[key] == 0 ? 0 : 2) + ((g_Keys.raw[key] & 0x80) ? 1 : 0);
  KeyStateTable[index](key);
}

void ResetKeyStates() { memset(&g_Keys, 0, sizeof g_Keys); }

void MapClientToLogical(int32_t cx, int32_t cy, int32_t offsetX, int32_t offsetY, int32_t presentW, int32_t presentH,
                        int32_t logicalW, int32_t logicalH, CursorSample* out) {
  // The 64-bit products cannot overflow before the division. With offset 100, 1280 presented
  // pixels and 640 logical ones, client x 740 gives 640 * 640 / 1280 = 320.
  int64_t x = (int64_t)cx - offsetX, y = (int64_t)cy - offsetY;
  if (presentW != 0) x = x * logicalW / presentW;
  if (presentH != 0) y = y * logicalH / presentH;
  out->x = (int32_t)x;
  out->y = (int32_t)y;
  if (x >= 0 && x < logicalW && y >= 0 && y < logicalH) {
    out->outsideX = out->outsideY = 0;
    return;
  }
  // The flags do not stand for one axis each: outsideX means off the picture in either direction,
  // outsideY means beyond the margins as well. With the sizes above, client x 40 becomes -30,
  // which lies within the margin of 50, so outsideY stays 0 if y is in range too.
  out->outsideX = 1;
  // The margins (the presentation offset in logical units) still belong to
  // the client area.
  int64_t mx = presentW != 0 ? (int64_t)offsetX * logicalW / presentW : offsetX;
  int64_t my = presentH != 0 ? (int64_t)offsetY * logicalH / presentH : offsetY;
  bool inClient = x >= -mx && x < logicalW + mx && y >= -my && y < logicalH + my;
  out->outsideY = inClient ? 0 : 1;
}

void MapLogicalToClient(int32_t lx, int32_t ly, int32_t offsetX, int32_t offsetY, int32_t presentW, int32_t presentH,
                        int32_t logicalW, int32_t logicalH, int32_t* cx, int32_t* cy) {
  // A logical size of 0 skips the scaling of that axis, which avoids a division by zero and leaves
  // only the offset added.
  int64_t x = lx, y = ly;
  if (logicalW != 0) x = x * presentW / logicalW;
  if (logicalH != 0) y = y * presentH / logicalH;
  *cx = (int32_t)(offsetX + x);
  *cy = (int32_t)(offsetY + y);
}

const uint8_t kPolledKeyboardKeys[] = {
    0x08, 0x09, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x1B, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,
    0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,
    0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50,
    0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x90, 0x91,
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0,
    0xDB, 0xDC, 0xDD, 0xDE, 0xE2};
const int kPolledKeyboardKeyCount = (int)sizeof kPolledKeyboardKeys;

void PollMouseKeys(int16_t wheelDelta, uint8_t movedLatch) {
  // No callback runs on this path, so the mouse counters stand still rather than turning to
  // released.
  if (!g_InputSwitches.mouse || g_ActiveWindowIndex < 0) return;
  if (g_Cursor[0].outsideY == 0) {
    if (wheelDelta > 0) g_Keys.raw[5] = 0x80;
    if (wheelDelta < 0) g_Keys.raw[6] = 0x80;
    g_Keys.raw[7] = movedLatch;
  } else {
    // Outside the picture nothing new is pressed; a button pressed inside
    // stays held until it is released.
    static const int kMouseKeys[] = {1, 2, 4, 5, 6, 7};
    // The counters still hold the previous frame's values here, because the callbacks run after
    // this loop; that is how a button already down is told from a new press.
    for (int k : kMouseKeys)
      if (g_Keys.hold[k] <= 0) g_Keys.raw[k] &= 0x7F;
  }
  for (int k = 1; k <= 7; ++k) RunKeyCallback(k);
}

void PollKeyboardKeys() {
  uint8_t any = 0;
  for (int i = 0; i < kPolledKeyboardKeyCount; ++i) {
    int k = kPolledKeyboardKeys[i];
    RunKeyCallback(k);
    any |= g_Keys.raw[k];
  }
  // Key 0 is down while at least one polled keyboard key is down; mouse and joystick keys do not
  // count. A second key pressed while the first is held therefore adds no press to key 0.
  g_Keys.raw[0] = any & 0x80;
  RunKeyCallback(0);
}

void ApplyJoystickSample(int j, const JoystickSample& s) {
  if (j < 0 || j >= kJoystickSlots) return;
  // Each slot owns 36 consecutive keys: joystick 2 starts at 384 + 36 * 2 = 456, and the last slot
  // ends at 959, inside the table.
  uint8_t* raw = g_Keys.raw + kJoystickFirstKey + kJoystickKeys * j;
  if (!s.connected) {
    // A joystick that stops answering must not keep its last directions
    // and buttons held.
    memset(raw, 0, kJoystickKeys);
  } else {
    // Four direction keys come first, then 32 buttons. An axis value of exactly 32767 presses
    // neither direction.
    raw[0] = s.y < 32767 ? 0x80 : 0;
    raw[1] = s.y >= 32768 ? 0x80 : 0;
    raw[2] = s.x < 32767 ? 0x80 : 0;
    raw[3] = s.x >= 32768 ? 0x80 : 0;
    for (int b = 0; b < 32; ++b) raw[4 + b] = (s.buttons & (1u << b)) ? 0x80 : 0;
  }
  // The callbacks run for a disconnected joystick too, so its held keys pass through KeyRelease
  // instead of staying down.
  for (int k = 0; k < kJoystickKeys; ++k) RunKeyCallback(kJoystickFirstKey + kJoystickKeys * j + k);
}

void ResetCursorState() { g_CursorState = CursorState{1, 0, 1, 2500, 1, 0, 0, {1, 1, 1}}; }

void UpdateCursorAutoHide(uint32_t now, bool menuBarShown) {
  CursorState& c = g_CursorState;
  if (!c.autoHide) return;
  // Here hidden marks a running countdown, not an invisible cursor. With stamp 1000 and delay
  // 2500, the hide is requested on the first call after 3500; the signed difference keeps this
  // right when the millisecond clock wraps.
  if (!c.hidden) {
    c.hidden = 1;
    c.stamp = now;
  } else if ((int32_t)(now - (c.stamp + c.delayMs)) > 0 && c.shown) {
    // Clearing shown along with the request keeps later idle frames from asking for the same hide
    // again.
    c.request = 2;
    c.shown = 0;
  }
  // Tested after the countdown, so that a wake in the same frame withdraws a hide that was only
  // just requested.
  bool wake = g_Cursor[0].outsideY != 0 || menuBarShown || (c.wake[0] && g_Keys.hold[7] > 0) ||
              (c.wake[1] && (g_Keys.hold[1] > 0 || g_Keys.hold[2] > 0 || g_Keys.hold[4] > 0)) ||
              (c.wake[2] && (g_Keys.hold[5] > 0 || g_Keys.hold[6] > 0));
  if (wake) RequestCursorShow();
}


void RequestCursorShow() {
  CursorState& c = g_CursorState;
  c.hidden = 0;
  if (c.shown) return;
  c.shown = 1;
  // A hide that was never carried out is dropped: answering it with a show
  // would leave the system's display count one above visible, and the
  // cursor could never be hidden again.
  c.request = c.request == 2 ? 0 : 1;
}

void ApplyCursorRequest() {
  uint8_t request = g_CursorState.request;
  if (!request) return;
  // The request is used up even when no host function is wired.
  g_CursorState.request = 0;
  if (g_CoreHost.showSystemCursor) g_CoreHost.showSystemCursor(request == 1);
}

void ShowCursorForModal() {
  RequestCursorShow();
  ApplyCursorRequest();
}

void ResetInactivePause() { g_InactivePause = InactivePause{1, 0, 0, {1, 1, 1, 1}}; }


static void PauseChanged(bool paused) {
  if (g_CoreHost.inactivePauseChanged) g_CoreHost.inactivePauseChanged(paused);
}

void BeginInactivePause(uint32_t now) {
  EngineLockGuard lock;
  // A second begin must not replace the start time, or the first part of the pause would be lost
  // from the span.
  if (g_InactivePause.paused) return;
  g_InactivePause.paused = 1;
  g_InactivePause.start = now;
  PauseChanged(true);
}

// The clocks count from their start time: moving the start on by a pause's
// span holds them still for its length.
static void HoldScriptClocks(uint32_t span) {
  // A clock started at 1000 and paused from 5000 to 8000 gets start 4000, so at 8000 it still
  // reads 4000, as it did when the pause began.
  for (int k = 0; k < 4; ++k)
    if (g_InactivePause.clockEnable[k]) g_ScriptClocks[k] += span;
}

void EndInactivePause(uint32_t now) {
  EngineLockGuard lock;
  if (!g_InactivePause.paused) return;
  g_InactivePause.paused = 0;
  // The start is cut back to 32 bits so that the subtraction wraps with the clock and gives the
  // right span across its overflow.
  HoldScriptClocks(now - (uint32_t)g_InactivePause.start);
  g_InactivePause.start = 0;
  PauseChanged(false);
}

uint8_t g_DragPauseSwitch = 0;

ScriptClockPause g_ScriptClockPause = {0, 0};

void BeginScriptClockPause(uint32_t now) {
  EngineLockGuard lock;
  if (g_ScriptClockPause.paused) return;
  g_ScriptClockPause.paused = 1;
  g_ScriptClockPause.start = now;
}

void EndScriptClockPause(uint32_t now) {
  EngineLockGuard lock;
  if (!g_ScriptClockPause.paused) return;
  g_ScriptClockPause.paused = 0;
  HoldScriptClocks(now - g_ScriptClockPause.start);
  g_ScriptClockPause.start = 0;
}

void UpdateInactivePause(bool active, uint32_t now) {
  // The host is told on every call, not only when the setting changes.
  if (g_CoreHost.keepRunningChanged) g_CoreHost.keepRunningChanged(g_InactivePause.keepRunning);
  if (g_InactivePause.keepRunning) {
    // Switching keepRunning on during a pause drops it without HoldScriptClocks, so the clocks
    // include the paused time, unlike after EndInactivePause.
    if (g_InactivePause.paused) {
      g_InactivePause.paused = 0;
      PauseChanged(false);
    }
    return;
  }
  if (!active && !g_InactivePause.paused)
    BeginInactivePause(now);
  else if (active && g_InactivePause.paused)
    EndInactivePause(now);
}

int64_t HoldCounterValue(uint8_t keyState, int64_t value) {
  // A value with the wrong sign becomes 0: -5 is kept for a key that is up but stored as 0 for one
  // that is down.
  if (keyState == 0) return value < 0 ? value : 0;
  return value > 0 ? value : 0;
}

// The counter is checked against the state stored at that moment, and a state write leaves the
// counter alone. To change both, write the state first.
void WriteKeyVariable(int kind, int32_t key, int64_t value) {
  if (key < 0 || key >= kKeyTableSize) return;
  if (kind == kWriteHoldCounter)
    g_Keys.hold[key] = HoldCounterValue((uint8_t)g_Keys.state[key], value);
  else if (kind == kWriteKeyState)
    g_Keys.state[key] = (int8_t)value;
}
