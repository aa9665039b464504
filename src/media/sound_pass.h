// One pass of the sound thread's work over the sound tree, shared by the
// program's thread and the native stand-in: the focus pause, the command
// ring, fades, play positions and the refills. The refills decode outside
// the engine lock: the walk picks the channels due under the lock, their
// halves are decoded into each channel's own decode buffer with the lock
// left, and the lock is taken again only to hand the halves to the buffers
// (and start the buffers of new plays and resumes).
#pragma once
#include <cstdint>

struct ObjectNode;

// How a pass leaves and retakes the engine lock around its decoding; null
// members (or a null pointer) keep the lock held throughout.
struct SoundPassLock {
  void (*leave)();
  void (*enter)();
};
// EngineUnlock and EngineLock: the sound threads' pass.
extern const SoundPassLock kSoundPassEngineLock;

// The focus pause of one pass (under the lock): the tree is paused or
// resumed as the run-while-inactive switch, the engine's inactive pause and
// the main window's active flag say.
void RunSoundFocusPause(ObjectNode* first, uint8_t windowActive);

// Called with the engine lock held; returns with it held. first is the
// first child of the SoundTree root, read before the lock is left.
void RunSoundPass(ObjectNode* first, const SoundPassLock* lock);

// Under the lock: whether a channel of the tree is live (fading in,
// playing, fading out; paused or not), so that the passes must go on by the
// clock for its fades, play position and refills. With none, a pass can do
// nothing that the next command's pass would not do as well, and the thread
// may sleep until a command (or the stop) wakes it.
bool SoundChannelsLive(ObjectNode* first);

// The refill walk alone: the channels due, their decodes and hand-overs.
// A failing channel is silenced and released; the walk goes on with the
// others. A cursor that cannot be read (-330, -340) ends the walk early.
int RefillSoundStreams(ObjectNode* first, const SoundPassLock* lock = nullptr);
