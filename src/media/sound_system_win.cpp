// No sound thread yet: start-up goes on without one, and the shutdown does
// not wait for a thread that never started.
#include "media/sound_system.h"

volatile uint8_t g_SoundThreadStatus = 0xFF;

int StartSoundSystem() { return 0; }
