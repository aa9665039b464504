#include "media/sound_pass.h"
#include "core/engine_globals.h"
#include "core/engine_lock.h"
#include "media/sound_channel.h"
#include "media/sound_ring.h"
#include "media/sound_stream.h"
#include <cstdlib>

const SoundPassLock kSoundPassEngineLock = {EngineUnlock, EngineLock};

namespace {

// A half due on one channel, picked under the lock.
struct SoundRefillJob {
  ObjectNode* node;
  SoundChannelRecord* record;
  uint8_t start;  // the first half of a play or resume: Play after it
  int code;
};

// The jobs of the pass in progress (sound thread only), grown as needed.
SoundRefillJob* g_RefillJobs = nullptr;
uint32_t g_RefillJobCount = 0, g_RefillJobCapacity = 0;

bool AddRefillJob(ObjectNode* node, SoundChannelRecord* r, uint8_t start) {
  if (g_RefillJobCount == g_RefillJobCapacity) {
    uint32_t capacity = g_RefillJobCapacity ? g_RefillJobCapacity * 2 : 32;
    SoundRefillJob* grown = (SoundRefillJob*)realloc(g_RefillJobs, capacity * sizeof(SoundRefillJob));
    if (!grown) return false;
    g_RefillJobs = grown;
    g_RefillJobCapacity = capacity;
  }
  g_RefillJobs[g_RefillJobCount++] = SoundRefillJob{node, r, start, 0};
  return true;
}

void EndChannel(ObjectNode* node, SoundChannelRecord* r) {
  SetBufferVolume(node, 0);
  ReleaseSoundChannel(r);
  r->state = kSoundUnloaded;
}

// Under the lock: the half goes to the buffer; a new play or resume starts.
void HandOver(SoundRefillJob& job) {
  SoundChannelRecord* r = job.record;
  int code = job.code;
  int w = HandOverSoundHalf(r);
  if (code == 0) code = w;
  if (code == 0 && job.start) {
    r->startDue = 0;
    if (!r->buffer || !g_SoundDevice) code = -430;
    else if (g_SoundDevice->play(r) != 0) code = -440;
  }
  // A stream that cannot be decoded further, or a buffer that does not
  // start, ends its channel; the half just written is silence.
  if (code != 0) EndChannel(job.node, r);
}

// Under the lock: the channels due, in tree order. -330/-340 end the walk.
int CollectRefills(ObjectNode* first) {
  for (ObjectNode* n = first; n; n = n->nextSibling) {
    if (n->group && n->firstChild) {
      int c = CollectRefills(n->firstChild);
      if (c < 0) return c;
    }
    SoundChannelRecord* r = SoundRecordOf(n);
    if (!r || r->state == kSoundUnloaded) continue;
    if (g_StopFlag) {
      SilenceSoundForShutdown(n);
      continue;
    }
    if (r->state < kSoundFadingIn || g_SoundTreePaused || IsSoundNodePaused(n)) continue;
    if (!r->buffer || !g_SoundDevice) return -330;
    if (r->startDue) {
      if (!AddRefillJob(n, r, 1)) {
        SoundRefillJob job{n, r, 1, DecodeSoundHalf(r)};
        HandOver(job);
      }
      continue;
    }
    uint32_t play = 0, write = 0;
    if (g_SoundDevice->cursors(r, &play, &write) != 0) return -340;
    uint32_t half = r->bufferSize / 2;
    if (r->halfMarker == 1 && write < half) {
      r->halfMarker = 2;
      r->writeOffset = half;
    } else if (r->halfMarker == 2 && write > half) {
      r->halfMarker = 1;
      r->writeOffset = 0;
    } else {
      continue;
    }
    if (!AddRefillJob(n, r, 0)) {
      // No room for the job: this one is done at once, under the lock.
      SoundRefillJob job{n, r, 0, DecodeSoundHalf(r)};
      HandOver(job);
    }
  }
  return 0;
}

}  // namespace

int RefillSoundStreams(ObjectNode* first, const SoundPassLock* lock) {
  g_RefillJobCount = 0;
  int walk = CollectRefills(first);
  if (g_RefillJobCount == 0) return walk;
  // Nothing but this thread touches a channel's decode state, and no
  // command runs before the hand-over: the channels stay as picked.
  bool leave = lock && lock->leave && lock->enter;
  if (leave) lock->leave();
  for (uint32_t i = 0; i < g_RefillJobCount; ++i) g_RefillJobs[i].code = DecodeSoundHalf(g_RefillJobs[i].record);
  if (leave) lock->enter();
  for (uint32_t i = 0; i < g_RefillJobCount; ++i) HandOver(g_RefillJobs[i]);
  g_RefillJobCount = 0;
  return walk;
}

bool SoundChannelsLive(ObjectNode* first) {
  for (ObjectNode* n = first; n; n = n->nextSibling) {
    const SoundChannelRecord* r = SoundRecordOf(n);
    if (r && (r->state >= kSoundFadingIn || r->startDue)) return true;
    if (n->group && n->firstChild && SoundChannelsLive(n->firstChild)) return true;
  }
  return false;
}

void RunSoundFocusPause(ObjectNode* first, uint8_t windowActive) {
  int step = FocusPauseStep(g_SoundKeepRunning, g_SoundInactivePause, windowActive, &g_SoundTreePaused);
  if (step > 0) SetSoundTreePaused(first, 1);
  else if (step < 0) SetSoundTreePaused(first, 0);
}

void RunSoundPass(ObjectNode* first, const SoundPassLock* lock) {
  DrainSoundCommands();
  UpdateSoundFades(first);
  TrackPlayPositions(first);
  RefillSoundStreams(first, lock);
}
