// Key states and joysticks are not built yet; the latches of the window
// procedure still collect input for when they are.
#include "core/input_sampling.h"

void SampleInput() {}
void PollInputDevices() {}
int InitJoysticks() { return 0; }
