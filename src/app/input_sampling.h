// Input: the per-pass sample of keyboard and cursor, the per-frame poll of
// the input devices, and the joystick set-up.
#pragma once
#include <cstdint>

void SampleInput();
// Counted by the message pump for each message it takes from the queue:
// the thread's key state and the cursor over its windows change only with
// one, so a pass that saw none reuses the previous sample (see SampleInput).
extern uint32_t g_PumpedMessages;
// The program moved the cursor itself: the next pass samples it afresh.
void ResampleInputNextPass();
void PollInputDevices();
// Returns the number of joysticks found.
int InitJoysticks();
// The script machine's wait at its command gate while the inactive pause
// lasts (handed over by the wiring); non-zero when the engine is to stop.
int WaitWhileInactivePaused();
