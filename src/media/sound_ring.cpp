/*
 * Passes commands from posting threads to the sound thread through a fixed ring of slots. Posting
 * fills a slot under the engine lock, moves the write index and wakes the thread; the drain runs
 * the handler for each slot's kind, sets its done flag and moves the read index.
 * InitSoundCommandRing has to run first, as posts fail and drains do nothing without the arrays. A
 * poster that waits must not hold the lock, or the drain could not run.
 */
#include "media/sound_ring.h"
#include "core/clock.h"
#include "core/engine_globals.h"
#include "core/engine_lock.h"
#include "core/error_report.h"
#include "files/file_locator.h"
#include "media/sound_channel.h"
#include "media/sound_system.h"
#include <cstdlib>
#include <cstring>

SoundCommandRing g_SoundRing;
SoundHandler SoundHandlerTable[15];
// Starts nonzero, so a wait gives up instead of polling for a thread that is not running.
std::atomic<uint8_t> g_SoundThreadStatus{0xFF};

int InitSoundCommandRing() {
  SoundCommandRing& r = g_SoundRing;
  if (!r.nodes) {
    r.nodes = (ObjectNode**)calloc(kSoundRingSize, sizeof(ObjectNode*));
    r.kinds = (uint8_t*)calloc(kSoundRingSize, 1);
    r.names = (char**)calloc(kSoundRingSize, sizeof(char*));
    r.args = (int32_t*)calloc(kSoundRingSize, sizeof(int32_t));
    r.done = (std::atomic<uint32_t>*)calloc(kSoundRingSize, sizeof(std::atomic<uint32_t>));
    r.located = (LocatedFile*)calloc(kSoundRingSize, sizeof(LocatedFile));
    char* block = (char*)calloc(kSoundRingSize, kSoundRingNameSize);
    if (!r.nodes || !r.kinds || !r.names || !r.args || !r.done || !r.located || !block) {
      free(r.nodes);
      free(r.kinds);
      free(r.names);
      free(r.args);
      free((void*)r.done);
      free(r.located);
      free(block);
      r = SoundCommandRing{};
      ReportError(100010, 1);
      return -1;
    }
    // The name buffers share one block: slot 3 starts at byte 768.
    for (uint32_t i = 0; i < kSoundRingSize; ++i) r.names[i] = block + i * kSoundRingNameSize;
  }
  r.readIndex = r.writeIndex = 0;
  // The position in this list is the command kind that the drain uses as index; kind 0 has no
  // handler.
  static const SoundHandler kHandlers[15] = {
      nullptr,          HandleSoundLoad,       HandleSoundPlay,      HandleSoundPause,
      HandleSoundFadeOut, HandleSoundVolume,   HandleSoundFadeTarget, HandleSoundLoopCount,
      HandleSoundEndPoint, HandleSoundStartPoint, HandleSoundLoopPoint, HandleSoundPan,
      HandleSoundFrequency, HandleSoundExists, HandleSoundStop};
  memcpy(SoundHandlerTable, kHandlers, sizeof kHandlers);
  return 0;
}

int PostSoundCommand(ObjectNode* node, uint8_t kind, const char* name, int32_t arg, const LocatedFile* located) {
  if (name && strlen(name) >= kSoundRingNameSize) return -1;
  bool full = false;
  int slot = -1;
  {
    EngineLockGuard lock;
    SoundCommandRing& r = g_SoundRing;
    if (!r.nodes) return -1;
    // One slot stays free to tell a full ring from an empty one, so at most 1023 commands are
    // pending. With the write index at 1023, next is 0, and the ring is full if the read index is
    // 0.
    uint32_t next = (r.writeIndex + 1) % kSoundRingSize;
    if (next == r.readIndex) {
      full = true;
    } else {
      slot = (int)r.writeIndex;
      r.nodes[slot] = node;
      r.kinds[slot] = kind;
      if (name) strcpy(r.names[slot], name);
      else r.names[slot][0] = 0;
      r.args[slot] = arg;
      if (located) r.located[slot] = *located;
      else memset(&r.located[slot], 0, sizeof r.located[slot]);
      // Cleared before the index moves, so a waiter cannot take the flag of the slot's previous
      // command for its own.
      r.done[slot].store(0, std::memory_order_relaxed);
      r.writeIndex = next;
    }
  }
  if (slot >= 0) WakeSoundThread();
  // Reported outside the lock: a box shown here must not stall the sound thread.
  if (full) ReportError(110200, 0);
  return slot;
}

int WaitSoundSlot(int slot) {
  if (slot < 0 || slot >= (int)kSoundRingSize) return 0;
  for (;;) {
    if (g_SoundRing.done[slot].load(std::memory_order_acquire)) return 1;
    // The flag is read once more, as the command may have finished between the first check and the
    // thread's end.
    if (g_SoundThreadStatus != 0 || g_StopFlag) return g_SoundRing.done[slot].load(std::memory_order_acquire) ? 1 : 0;
    SystemSleepMs(1);
  }
}

int PostSoundCommandAndWait(ObjectNode* node, uint8_t kind, const char* name, int32_t arg,
                            const LocatedFile* located) {
  int slot = PostSoundCommand(node, kind, name, arg, located);
  return slot < 0 ? 0 : WaitSoundSlot(slot);
}

int DrainSoundCommands() {
  SoundCommandRing& r = g_SoundRing;
  if (!r.nodes) return 0;
  while (r.readIndex != r.writeIndex) {
    uint32_t i = r.readIndex;
    uint8_t kind = r.kinds[i];
    // A slot with no node or an unknown kind runs nothing but is still marked done, so its poster
    // does not wait in vain.
    if (r.nodes[i] && kind > 0 && kind < 15 && SoundHandlerTable[kind]) SoundHandlerTable[kind]((int)i);
    r.done[i].store(1, std::memory_order_release);
    r.nodes[i] = nullptr;
    r.readIndex = (i + 1) % kSoundRingSize;
  }
  return 0;
}

int SoundCommandsPending() {
  EngineLockGuard lock;
  return g_SoundRing.readIndex != g_SoundRing.writeIndex;
}
