// The sound thread: it owns the output device; every other thread reaches
// it through the sound command ring (sound_ring.h). The program's thread
// plays through DirectSound (sound_system_win.cpp); the native build runs
// a stand-in over the same ring and passes whose buffers play in memory at
// their rate on the clock (sound_system_native.cpp), so the sound commands
// and the channel states work natively as in the program.
#pragma once
#include <atomic>
#include <cstdint>

struct ObjectNode;

// 0xFF never started, 0 running, non-zero ended; written under the engine
// lock by the sound thread, read without it by the waits.
extern std::atomic<uint8_t> g_SoundThreadStatus;
// Starts the sound thread and waits until it runs (with the freeze watchdog
// while DirectSound is being made), then the keep-alive channel: 0, or -1
// after its report (start-up ends).
int StartSoundSystem();
// After the stop flag is set (the thread ends after its next pass): waits
// for the thread to return and closes it (a thread the watchdog gave up on
// is only closed).
void JoinSoundThread();

// Called by every post to the command ring and by the shutdown once the
// stop flag is set: the program's idle thread waits on it rather than
// sleeping its 20 ms out (or, with no channel live, rather than sleeping
// until the next command); the native stand-in polls the ring every
// millisecond and needs no signal.
void WakeSoundThread();

// Shared by both threads.
// The channel "ROOT" plays looped silence at volume 2 for the whole run,
// which keeps the output device open: 0, or -1 when it cannot be made.
int StartSoundKeepAlive();
// The shutdown release: every channel of the chain and below (buffers,
// decode state, images).
void ReleaseSoundTree(ObjectNode* first);
