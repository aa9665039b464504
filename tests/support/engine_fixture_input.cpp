// The engine fixture's input poll on the ground (engine_fixture.h).
#include <cstring>
#include "engine_fixture.h"
#include "core/key_states.h"

void PollFrameInput(const FrameInput& input) {
  g_ActiveWindowIndex = 0;
  // The keyboard's sample covers the first 256 keys, as the platform's
  // keyboard state does; the joysticks' keys are left as they are.
  std::memset(g_Keys.raw, 0, 256);
  for (int key : input.keysDown)
    if (key >= 0 && key < kKeyTableSize) g_Keys.raw[key] = 0x80;
  g_Cursor[0].x = input.cursorX;
  g_Cursor[0].y = input.cursorY;
  g_Cursor[0].outsideX = g_Cursor[0].outsideY = input.cursorOutside ? 1 : 0;
  PollMouseKeys(input.wheel, input.moved);
  if (g_InputSwitches.keyboard) PollKeyboardKeys();
}
