// The sound thread: it owns DirectSound; every other thread reaches it
// through the sound command ring (sound_ring.h).
#pragma once
#include <atomic>
#include <cstdint>

// 0xFF never started, 0 running, non-zero ended; written under the engine
// lock by the sound thread, read without it by the waits.
extern std::atomic<uint8_t> g_SoundThreadStatus;
// Starts the sound thread and waits until it runs (with the freeze watchdog
// while DirectSound is being made), then the keep-alive channel: 0, or -1
// after its report (start-up ends).
int StartSoundSystem();
// After the status byte says ended: waits for the thread to return and
// closes its handle (a thread the watchdog gave up on is only closed).
void JoinSoundThread();
