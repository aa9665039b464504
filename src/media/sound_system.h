// The sound thread: it owns DirectSound; every other thread reaches it
// through the sound command ring.
#pragma once
#include <cstdint>

// 0xFF never started, 0 running, non-zero ended; written under the engine
// lock by the sound thread.
extern volatile uint8_t g_SoundThreadStatus;
// Starts the sound thread: 0, or -1 after its report.
int StartSoundSystem();
