// Input: the per-pass sample of keyboard and cursor, the per-frame poll of
// the input devices, and the joystick set-up.
#pragma once

void SampleInput();
void PollInputDevices();
// Returns the number of joysticks found.
int InitJoysticks();
