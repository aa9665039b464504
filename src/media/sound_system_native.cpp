// The native stand-in of the sound thread: the same command ring and the
// same passes (sound_pass.h) as the program's thread, over an output device
// in memory whose buffers play at their rate (times the frequency setting)
// on the engine clock. Commands, waits, fades, play positions, loops and
// play-count ends then behave natively as in the program; nothing is heard.
#include <cstdlib>
#include <cstring>
#include "core/clock.h"
#include "core/engine_globals.h"
#include "core/engine_lock.h"
#include "core/error_report.h"
#include "media/sound_channel.h"
#include "media/sound_pass.h"
#include "media/sound_ring.h"
#include "media/sound_stream.h"
#include "media/sound_system.h"
#include "scene/object_tree.h"
#include "scene/worker_threads.h"
#include "vm/engine_config.h"

namespace {

// ------------------------------------------------------------ the memory device

struct MemoryBuffer {
  uint8_t* bytes;
  uint32_t size;
  uint32_t hz;
  uint16_t block;
  uint8_t playing;
  uint32_t since;     // clock at the last Play or frequency change
  uint64_t played;    // bytes played before `since`
  int32_t volume, pan;
};

MemoryBuffer* Of(SoundChannelRecord* r) { return static_cast<MemoryBuffer*>(r->buffer); }

uint64_t PlayedBytes(const MemoryBuffer* b) {
  if (!b->playing) return b->played;
  uint32_t elapsed = ClockMs() - b->since;
  return b->played + (uint64_t)elapsed * b->hz * b->block / 1000;
}

int CreateBuffer(SoundChannelRecord* r) {
  MemoryBuffer* b = (MemoryBuffer*)calloc(1, sizeof(MemoryBuffer));
  uint8_t* bytes = r->bufferSize ? (uint8_t*)calloc(1, r->bufferSize) : nullptr;
  if (!b || !bytes || r->pcm.block == 0) {
    free(b);
    free(bytes);
    return -1;
  }
  b->bytes = bytes;
  b->size = r->bufferSize;
  b->hz = r->pcm.rate;
  b->block = r->pcm.block;
  r->buffer = b;
  return 0;
}

void ReleaseBuffer(SoundChannelRecord* r) {
  if (MemoryBuffer* b = Of(r)) {
    free(b->bytes);
    free(b);
  }
  r->buffer = nullptr;
}

int Play(SoundChannelRecord* r) {
  MemoryBuffer* b = Of(r);
  if (!b->playing) {
    b->playing = 1;
    b->since = ClockMs();
  }
  return 0;
}

void SetVolume(SoundChannelRecord* r, int32_t v) { Of(r)->volume = v; }
void SetPan(SoundChannelRecord* r, int32_t v) { Of(r)->pan = v; }

void SetFrequency(SoundChannelRecord* r, uint32_t hz) {
  MemoryBuffer* b = Of(r);
  b->played = PlayedBytes(b);
  b->since = ClockMs();
  b->hz = hz;
}

int Cursors(SoundChannelRecord* r, uint32_t* play, uint32_t* write) {
  MemoryBuffer* b = Of(r);
  uint64_t at = PlayedBytes(b);
  at -= at % b->block;
  // The write cursor runs 10 ms of the buffer's rate ahead, as a device's does.
  uint64_t ahead = (uint64_t)b->hz * b->block / 100;
  ahead -= ahead % b->block;
  *play = (uint32_t)(at % b->size);
  *write = (uint32_t)((at + ahead) % b->size);
  return 0;
}

int Write(SoundChannelRecord* r, uint32_t offset, const uint8_t* data, uint32_t size) {
  MemoryBuffer* b = Of(r);
  if (offset >= b->size || size > b->size) return -3040;
  uint32_t first = size < b->size - offset ? size : b->size - offset;
  memcpy(b->bytes + offset, data, first);
  memcpy(b->bytes, data + first, size - first);
  return 0;
}

int Read(SoundChannelRecord* r, uint32_t offset, uint8_t* out, uint32_t size) {
  MemoryBuffer* b = Of(r);
  if (offset >= b->size || size > b->size - offset) return -1;
  memcpy(out, b->bytes + offset, size);
  return (int)size;
}

const SoundDeviceOps kMemorySoundDevice = {CreateBuffer, ReleaseBuffer, Play,  SetVolume, SetPan,
                                           SetFrequency, Cursors,       Write, Read};

// ------------------------------------------------------------ the thread

WorkerThread* g_SoundThread = nullptr;

void SetStatus(uint8_t status) {
  EngineLockGuard lock;
  g_SoundThreadStatus = status;
}

// The program sleeps 3 ms with commands pending, else 20 ms. Here pending
// commands run at once and the idle sleep ends early when one comes: the
// passes work by the clock either way, and the tests and the fuzzing wait
// on many commands.
void PassSleep() {
  for (int i = 0; i < 20 && !g_StopFlag && !SoundCommandsPending(); ++i) SystemSleepMs(1);
}

void RunSoundLoop() {
  for (;;) {
    PassSleep();
    EngineLock();
    if (!g_SoundTree) {
      bool stop = g_StopFlag;
      EngineUnlock();
      if (stop) return;
      continue;
    }
    // No window natively: it counts as active.
    ObjectNode* first = g_SoundTree->firstChild;
    RunSoundFocusPause(first, 1);
    RunSoundPass(first, &kSoundPassEngineLock);
    bool stop = g_StopFlag;
    EngineUnlock();
    if (stop) return;
  }
}

int SoundThreadMain(void*) {
  {
    EngineLockGuard lock;
    if (g_SoundMode != 0) {
      g_SoundMode = 1;
      g_SoundDevice = &kMemorySoundDevice;
    }
  }
  SetStatus(0);
  RunSoundLoop();
  EngineLockGuard lock;
  if (g_SoundTree) ReleaseSoundTree(g_SoundTree->firstChild);
  if (g_SoundDevice == &kMemorySoundDevice) g_SoundDevice = nullptr;
  g_SoundThreadStatus = 1;
  return 0;
}

}  // namespace

// PassSleep sees a post within a millisecond by itself.
void WakeSoundThread() {}

int StartSoundSystem() {
  if (g_SoundThread) return -1;  // one sound thread at a time
  g_SoundMode = (int8_t)g_EngineConfig.soundKeepAlive;
  if (InitSoundCommandRing() != 0) return -1;
  SetStatus(0xFF);
  g_SoundThread = StartWorkerThread(SoundThreadMain, nullptr, -1);
  if (!g_SoundThread) {
    ShowMessageF(nullptr, "[エラー]\n\nSoundスレッドが作成できませんでした。");
    SetStatus(1);
    return -1;
  }
  for (;;) {
    uint8_t status;
    {
      EngineLockGuard lock;
      status = g_SoundThreadStatus;
    }
    if (status == 0) break;
    SystemSleepMs(1);
  }
  if (g_SoundMode != 0 && StartSoundKeepAlive() != 0) return -1;
  return 0;
}

void JoinSoundThread() {
  if (!g_SoundThread) return;
  JoinWorkerThread(g_SoundThread);
  g_SoundThread = nullptr;
}
