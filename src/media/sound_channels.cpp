/*
 * Carries out sound commands from the ring on the channel records of the sound tree and passes
 * volume, pan and frequency on to g_SoundDevice. A load opens the stream; a play positions it,
 * sets startDue for the refill and enters the fade-in state. From then on UpdateSoundFades moves
 * the volume towards its target, and TrackPlayPositions counts played bytes until the end point,
 * where the channel loops or is released. Groups scale and pause what lies below them, so most
 * operations climb the parents first. A pause gives up the buffer but keeps the state and
 * playedBytes, from which the resume rebuilds the stream.
 */
#include "core/clock.h"
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/byte_order.h"
#include "files/file_locator.h"
#include "media/sound_channel.h"
#include "media/sound_ring.h"
#include "media/sound_stream.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

const SoundDeviceOps* g_SoundDevice = nullptr;
std::atomic<int8_t> g_SoundMode{0};
uint8_t g_SoundTreePaused = 0;
std::atomic<uint8_t> g_SoundInactivePause{0};
std::atomic<uint8_t> g_SoundKeepRunning{1};

// Only stores the byte; the pausing itself follows when FocusPauseStep is next given the value.
void TellSoundPaused(bool paused) { g_SoundInactivePause = paused ? 1 : 0; }
void TellSoundKeepRunning(uint8_t keepRunning) { g_SoundKeepRunning = keepRunning; }

// ------------------------------------------------------------ arithmetic

static int32_t LogHundredths(int32_t v) {
  // Zero has no logarithm, so it and anything below become full silence.
  if (v <= 0) return -10000;
  // The factor 4000 is twice the usual 2000 for hundredths of a decibel, so halving the setting
  // costs about 12 dB: 128 gives -1204, and 1 gives -9632. Settings above 256 would come out
  // positive and are held at 0.
  int32_t h = (int32_t)(4000.0 * std::log10((double)v / 256.0));
  return h < -10000 ? -10000 : h > 0 ? 0 : h;
}

int32_t SoundVolumeToHundredths(int32_t v) { return LogHundredths(v); }

int32_t SoundPanToHundredths(int32_t p) {
  if (p < 0 || p > 512) p = 256;
  // Each side attenuates the opposite speaker by its distance from the edge: 384 leaves 128 and
  // gives +1204 (towards the right), 128 gives -1204, and the ends 512 and 0 give +10000 and
  // -10000.
  if (p > 256) return -LogHundredths(512 - p);
  return LogHundredths(p);
}

uint32_t SoundFrequencyHz(int32_t f, uint32_t rate) {
  if (f < 0 || f > 512) f = 256;
  int64_t r = rate;
  // Linear from half the rate to one and a half times it. At 44100 Hz, 0 gives 22050, 384 gives
  // 55125 and 512 gives 66150. The product is 64-bit, since 256 times half a high rate can pass 32
  // bits.
  return (uint32_t)(r + ((int64_t)(f - 256) * (r / 2)) / 256);
}

int FocusPauseStep(uint8_t keepRunning, uint8_t inactivePaused, uint8_t active, uint8_t* p) {
  if (keepRunning == 0) {
    // With keepRunning 0, an inactive pause returns +1 on every pass, not just on the change.
    // PauseSoundChannel ignores a channel whose pauseTick is set, so the repeat does not pause it
    // twice. Loss of focus alone is reported once, while *p is still 0.
    if (inactivePaused == 1 || (active == 0 && *p == 0)) {
      *p = 1;
      return 1;
    }
    if (inactivePaused == 0 && active == 1 && *p == 1) {
      *p = 0;
      return -1;
    }
    return 0;
  }
  // With keepRunning set, the window's focus plays no part. A tree paused for lost focus is
  // therefore resumed by the branch below once the switch is turned on.
  if (inactivePaused == 1 && *p == 0) {
    *p = 1;
    return 1;
  }
  if (inactivePaused == 0 && *p == 1) {
    *p = 0;
    return -1;
  }
  return 0;
}

int32_t SoundFadeVolume(int32_t from, uint32_t elapsed, int32_t rate) {
  // Computed wide: a long fade at a steep rate must not wrap past its target.
  int64_t v = (int64_t)from + ((int64_t)(int32_t)elapsed * rate) / 1024;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// The factor 1024 keeps a fraction in the integer rate. A change of 256 over 1000 ms gives 262,
// and SoundFadeVolume then reaches 256 at 1001 ms. Time 0 leaves 262144, which covers the whole
// change in the first millisecond.
int32_t SoundFadeRate(int32_t change, int32_t time) {
  int64_t c = (int64_t)change * 1024;
  if (time != 0) c /= time;  // time 0 is an immediate jump
  return c > INT32_MAX ? INT32_MAX : c < INT32_MIN ? INT32_MIN : (int32_t)c;
}

// ------------------------------------------------------------ records

SoundChannelRecord* AttachSoundRecord(ObjectNode* node) {
  if (!node) return nullptr;
  SoundChannelRecord* r = (SoundChannelRecord*)calloc(1, sizeof(SoundChannelRecord));
  if (!r) {
    ReportError(100010, 1);
    return nullptr;
  }
  r->volume = r->target = r->previousTarget = 256;
  r->pan = 256;
  r->enabled = 1;
  node->extension = r;
  return r;
}

void FreeSoundRecord(ObjectNode* node) {
  SoundChannelRecord* r = SoundRecordOf(node);
  if (!r) return;
  // The stream and buffer pointers live in the record, so they must be released before it is
  // freed.
  ReleaseSoundChannel(r);
  free(r);
  node->extension = nullptr;
}

int AttachSoundStandingRecords(ObjectNode* root, ObjectNode* standing) {
  if (!root->extension) {
    // The root's record stays all zero, even volume and enabled. That silences nothing, because
    // the walks up the parents stop at IsTreeRoot before they read it.
    root->extension = calloc(1, sizeof(SoundChannelRecord));
    if (!root->extension) {
      ReportError(100010, 1);
      return 1;
    }
  }
  return AttachSoundRecord(standing) ? 0 : 1;
}

// The root is recognised by having no name; a null parent ends a walk in the same way.
static bool IsTreeRoot(const ObjectNode* n) { return !n || !n->name; }

// ------------------------------------------------------------ volume, pan, frequency

int32_t GetEffectiveVolume(ObjectNode* node) {
  SoundChannelRecord* r = SoundRecordOf(node);
  if (!r) return 0;
  int32_t v = r->enabled == 1 ? r->volume : 0;
  for (ObjectNode* p = node->parent; !IsTreeRoot(p); p = p->parent) {
    SoundChannelRecord* g = SoundRecordOf(p);
    int32_t gv = g && g->enabled == 1 ? g->volume : 0;
    // 256 is unity, so the shift by 8 undoes each group's factor: a channel at 128 in a group at
    // 128 gives 64. A group that is disabled or has no record counts as 0 and mutes everything
    // below it.
    v = (int32_t)(((int64_t)v * gv) >> 8);
  }
  return v;
}

void SetBufferVolume(ObjectNode* node, int32_t v) {
  SoundChannelRecord* r = SoundRecordOf(node);
  if (r && r->buffer && g_SoundDevice) g_SoundDevice->setVolume(r, SoundVolumeToHundredths(v));
}

void ApplyGroupVolume(ObjectNode* first) {
  for (ObjectNode* n = first; n; n = n->nextSibling) {
    if (n->group) ApplyGroupVolume(n->firstChild);
    SetBufferVolume(n, GetEffectiveVolume(n));
  }
}

// For a group v is ignored and the children are recomputed from the stored volumes, so the caller
// must write the group's r->volume first, as HandleSoundVolume does. For a channel v is used in
// place of r->volume, which lets a fade apply a value before storing it.
void ApplySoundVolume(ObjectNode* node, int32_t v) {
  if (!g_SoundDevice || !node) return;
  if (node->group) {
    ApplyGroupVolume(node->firstChild);
    return;
  }
  int32_t scaled = IsTreeRoot(node->parent) ? v : (int32_t)(((int64_t)v * GetEffectiveVolume(node->parent)) >> 8);
  SetBufferVolume(node, scaled);
}

void SetBufferPan(SoundChannelRecord* r, int32_t p) {
  if (r && r->buffer && g_SoundDevice) g_SoundDevice->setPan(r, SoundPanToHundredths(p));
}

void ApplySoundFrequency(SoundChannelRecord* r, int32_t f) {
  if (r && r->buffer && g_SoundDevice) g_SoundDevice->setFrequency(r, SoundFrequencyHz(f, r->pcm.rate));
}

// During shutdown every live channel is turned down to 2 and stops.
void SilenceSoundForShutdown(ObjectNode* node) {
  SoundChannelRecord* r = SoundRecordOf(node);
  if (!r) return;
  if (node->group) {
    ApplyGroupVolume(node->firstChild);
  } else if (r->state > 0) {
    int32_t v = IsTreeRoot(node->parent) ? 2 : (int32_t)((2 * (int64_t)GetEffectiveVolume(node->parent)) >> 8);
    SetBufferVolume(node, v);
  }
  // State 0 makes the walks pass over this record from now on, so the low volume is set once. The
  // buffer is not released here.
  r->state = kSoundUnloaded;
}

// ------------------------------------------------------------ pausing

int IsSoundNodeEnabled(ObjectNode* node) {
  for (ObjectNode* n = node; !IsTreeRoot(n); n = n->parent) {
    SoundChannelRecord* r = SoundRecordOf(n);
    // A node without a record does not count as disabled here, whereas GetEffectiveVolume treats
    // such a group as silent.
    if (r && r->enabled != 1) return 0;
  }
  return 1;
}

int IsSoundNodePaused(ObjectNode* node) {
  for (ObjectNode* n = node; !IsTreeRoot(n); n = n->parent) {
    SoundChannelRecord* r = SoundRecordOf(n);
    if (r && r->paused) return 1;
  }
  return 0;
}

static uint32_t NowTick() {
  uint32_t now = ClockMs();
  return now ? now : 1;  // 0 means "not paused" / "not done"
}

// Measures how far the play cursor moved since the last call, allowing for one wrap: with 8000
// bytes, from 7000 to 500 is 1500. A full round between two calls cannot be seen, so it must be
// called more often than that. The caller supplies both error codes, which tell the failing path
// apart.
static int ReadCursorAdvance(SoundChannelRecord* r, uint32_t* advance, int noBuffer, int failure) {
  if (!r->buffer || !g_SoundDevice) return noBuffer;
  uint32_t play = 0, write = 0;
  if (g_SoundDevice->cursors(r, &play, &write) != 0) return failure;
  *advance = play >= r->lastCursor ? play - r->lastCursor : play + r->bufferSize - r->lastCursor;
  r->lastCursor = play;
  return 0;
}

int PauseSoundChannel(ObjectNode* node) {
  SoundChannelRecord* r = SoundRecordOf(node);
  if (!r || r->state < kSoundFadingIn || r->pauseTick != 0) return 0;
  if (g_StopFlag) {
    SilenceSoundForShutdown(node);
    return 0;
  }
  uint32_t advance = 0;
  // The position must be read before the buffer is released, because the cursor goes with it.
  // playedBytes is all that ResumeSoundChannel has to find the place again.
  int c = ReadCursorAdvance(r, &advance, -410, -420);
  if (c != 0) return c;
  r->playedBytes += advance;
  ReleaseSoundBuffer(r);
  r->pauseTick = NowTick();
  return 0;
}

// Positions the stream at r->startPoint for the first half. The half is
// decoded and the buffer started by the refill of this same pass, outside
// the engine lock (sound_pass.h); volume and pan are left to the caller.
static int StartFromStartPoint(SoundChannelRecord* r) {
  int c = PlanSoundSeek(r, r->startPoint);
  if (c != 0) return c;
  // Position tracking counts on from the byte the seek arrived at. startDue keeps
  // TrackPlayPositions away until the buffer really runs.
  r->playedBytes = r->streamPosition;
  r->halfMarker = 1;
  r->writeOffset = 0;
  r->startDue = 1;
  return 0;
}

int ResumeSoundChannel(ObjectNode* node) {
  SoundChannelRecord* r = SoundRecordOf(node);
  if (!r || r->state < kSoundFadingIn || r->pauseTick == 0) return 0;
  r->halfMarker = 1;
  // Turns the played bytes into milliseconds: 88200 at 176400 bytes per second is 500. The result
  // replaces the channel's former startPoint.
  r->startPoint = r->bytesPerSecond > 0 ? (int32_t)(r->playedBytes * 1000 / r->bytesPerSecond) : 0;
  r->playedBytes = 0;
  r->lastCursor = 0;
  r->spillLength = 0;
  r->pendingSilence = 0;
  // The end point is put back after the stream is opened, so a value set by HandleSoundEndPoint
  // survives whatever the opening does to the field.
  int32_t end = r->endPoint;
  int c = OpenSoundStream(r);
  r->endPoint = end;
  if (r->startPoint >= r->endPoint) r->startPoint = 0;
  if (c == 0) c = StartFromStartPoint(r);
  if (c == 0) {
    ApplySoundVolume(node, r->target);
    SetBufferPan(r, r->pan);
    ApplySoundFrequency(r, r->frequency);
    // Play comes with the first half (-440 there when it fails).
    if (!r->buffer || !g_SoundDevice) c = -430;
  }
  if (c != 0) {
    // A channel that cannot go on is released rather than left live without
    // a buffer, which would stop the walks of every other channel.
    ReleaseSoundChannel(r);
    r->state = kSoundUnloaded;
  }
  r->pauseTick = 0;
  return c;
}

int SetSoundNodePaused(ObjectNode* node, int p) {
  if (p) return PauseSoundChannel(node);
  // A resume needs the whole path to the root enabled and unpaused. Resuming a group thus leaves a
  // channel with its own paused byte silent, and so does resuming a channel inside a paused group.
  if (IsSoundNodeEnabled(node) == 1 && IsSoundNodePaused(node) == 0) return ResumeSoundChannel(node);
  return 0;
}

int SetSoundTreePaused(ObjectNode* first, int p) {
  for (ObjectNode* n = first; n; n = n->nextSibling) {
    int c = SetSoundNodePaused(n, p);
    // The first error ends the walk, and the remaining siblings keep the state they had.
    if (c < 0) return c;
    if (n->group && n->firstChild) {
      c = SetSoundTreePaused(n->firstChild, p);
      if (c < 0) return c;
    }
  }
  return 0;
}

int SetSoundSubtreePaused(ObjectNode* node, int p) {
  int c = SetSoundNodePaused(node, p);
  if (c < 0) return c;
  return node->firstChild ? SetSoundTreePaused(node->firstChild, p) : 0;
}

// ------------------------------------------------------------ loading

int LoadSoundFile(SoundChannelRecord* r, int64_t key) {
  // An image already held would be lost by overwriting the pointer, so callers release the channel
  // before loading again.
  if (r->image) return -1010;
  // A new image: only its own opening decides its kind.
  r->sourceKind = kSourcePcmWave;
  if (key == kSilentSoundId) {
    // Half a second of 8-bit mono silence at 8000 Hz.
    uint8_t* w = (uint8_t*)malloc(4044);
    if (!w) return -1020;
    memcpy(w, "RIFF", 4);
    // A RIFF size leaves out the first 8 bytes, hence 4036 for a block of 4044.
    WriteU32(w + 4, 4036);
    memcpy(w + 8, "WAVEfmt ", 8);
    WriteU32(w + 16, 16);
    const uint8_t fmt[16] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0};
    memcpy(w + 20, fmt, 16);
    memcpy(w + 36, "data", 4);
    WriteU32(w + 40, 4000);
    // Unsigned 8-bit samples rest at 128; zeros would be the lowest level, not silence.
    memset(w + 44, 128, 4000);
    r->image = w;
    r->imageSize = 4044;
  } else {
    // Loading works on a copy, so r->source stays as it was and can serve a later reload.
    LocatedFile located = r->source;
    if (located.kind == kSourceNone) return -1020;
    if (LoadLocatedFile(&located, r->fileName) != 0 || !located.data) return -1020;
    // The record holds the image from here on, even if OpenSoundStream fails. Both callers answer
    // a failure with ReleaseSoundChannel.
    r->image = located.data;
    r->imageSize = located.size;
  }
  return OpenSoundStream(r);
}

// ------------------------------------------------------------ handlers

static ObjectNode* SlotNode(int slot) { return g_SoundRing.nodes[slot]; }
static int32_t SlotArg(int slot) { return g_SoundRing.args[slot]; }

int HandleSoundLoad(int slot) {
  ObjectNode* node = SlotNode(slot);
  SoundChannelRecord* r = SoundRecordOf(node);
  if (!r) return -1;
  // A load sent to a channel that is in use only unloads it; the new name in the slot is not
  // taken.
  if (r->state != kSoundUnloaded) {
    SetBufferVolume(node, 0);
    ReleaseSoundChannel(r);
    r->state = kSoundUnloaded;
    return 0;
  }
  strncpy(r->fileName, g_SoundRing.names[slot], kSoundNameSize - 1);
  r->fileName[kSoundNameSize - 1] = 0;
  r->source = g_SoundRing.located[slot];
  r->loopCount = 0;
  r->halfMarker = 1;
  r->pan = r->frequency = 256;
  r->startPoint = r->loopPoint = r->endPoint = 0;
  r->playedBytes = 0;
  r->pendingLoop = r->pendingEnd = 0;
  int c = LoadSoundFile(r, node->z);
  if (c != 0) {
    ReleaseSoundChannel(r);
    return c;
  }
  r->state = kSoundLoaded;
  return 0;
}

static void ResetPlayCursor(SoundChannelRecord* r, uint32_t now) {
  r->halfMarker = 1;
  r->lastCursor = 0;
  r->spillLength = 0;
  r->pendingSilence = 0;
  r->fadeStart = now;
  r->fadeDone = 0;
}

int HandleSoundPlay(int slot) {
  ObjectNode* node = SlotNode(slot);
  SoundChannelRecord* r = SoundRecordOf(node);
  if (!r) return -1;
  int32_t time = SlotArg(slot);
  r->fadeTime = time;
  uint32_t now = ClockMs();
  switch (r->state) {
    case kSoundUnloaded:
    case kSoundLoaded: {
      if (r->state == kSoundUnloaded) {
        // fileName outlives an unload by fade-out or by reaching the end, so a play can load the
        // sound again. HandleSoundStop empties it, and a play after that does nothing.
        if (!r->fileName[0]) return 0;
        r->startPoint = 0;
        r->playedBytes = 0;
        ResetPlayCursor(r, now);
        int c = LoadSoundFile(r, node->z);
        if (c != 0) {
          ReleaseSoundChannel(r);
          return c;
        }
      } else {
        ResetPlayCursor(r, now);
        if (r->startPoint >= r->endPoint) r->startPoint = 0;
      }
      int c = StartFromStartPoint(r);
      if (c == 0) {
        // The volume starts at 0 and climbs to r->target, even for time 0, where the jump happens
        // in UpdateSoundFades.
        r->volume = 0;
        SetBufferVolume(node, 0);
        SetBufferPan(r, r->pan);
        // Play comes with the first half (a failure there ends the channel).
        if (!r->buffer || !g_SoundDevice) c = -1;
      }
      if (c != 0) {
        // A channel that did not start keeps no buffer (its state is as before).
        ReleaseSoundChannel(r);
        return c;
      }
      r->fadeFrom = 0;
      r->fadeRate = SoundFadeRate(r->target, time);
      r->state = kSoundFadingIn;
      return 0;
    }
    case kSoundFadingIn:
    case kSoundPlaying:
      // The fade goes from where the volume stands now: a rate from the
      // targets alone is 0 when the same target is given again, and the
      // channel would never reach it.
      r->fadeStart = now;
      r->fadeDone = 0;
      r->fadeFrom = r->volume;
      // With volume 100, target 256 and 1000 ms the rate is 159. If the volume is already at the
      // target the rate is 0, and UpdateSoundFades ends the fade on its next unpaused pass.
      r->fadeRate = SoundFadeRate(r->target - r->volume, time);
      r->state = kSoundFadingIn;
      return 0;
    case kSoundFadingOut: {
      // A play during a fade-out cuts the sound off and undoes the fade's change of target.
      // HandleSoundFadeOut left, say, fadeFrom 200 and target 0; the swap makes the target 200
      // again, which the next play fades in to.
      int32_t t = r->fadeFrom;
      r->fadeFrom = r->target;
      r->target = t;
      SetBufferVolume(node, 0);
      ReleaseSoundChannel(r);
      r->state = kSoundUnloaded;
      return 0;
    }
  }
  return 0;
}

int HandleSoundPause(int slot) {
  ObjectNode* node = SlotNode(slot);
  SoundChannelRecord* r = SoundRecordOf(node);
  if (!r) return -1;
  // The byte is stored before the subtree is walked, because a resume asks IsSoundNodePaused,
  // which would otherwise still see the old value.
  r->paused = (uint8_t)SlotArg(slot);
  return SetSoundSubtreePaused(node, SlotArg(slot));
}

int HandleSoundFadeOut(int slot) {
  SoundChannelRecord* r = SoundRecordOf(SlotNode(slot));
  if (!r || r->state < kSoundFadingIn) return 0;
  int32_t time = SlotArg(slot);
  r->fadeTime = time;
  r->fadeStart = ClockMs();
  r->fadeDone = 0;
  r->fadeFrom = r->volume;
  // During a fade-in the slope comes from previousTarget, not from the volume reached. At volume
  // 64 with previousTarget 256 and 1000 ms, the rate is -262 and silence comes after 251 ms.
  int32_t x = r->state == kSoundFadingIn ? r->previousTarget : r->volume;
  r->target = 0;
  r->fadeRate = SoundFadeRate(-x, time);
  r->state = kSoundFadingOut;
  return 0;
}

int HandleSoundVolume(int slot) {
  ObjectNode* node = SlotNode(slot);
  SoundChannelRecord* r = SoundRecordOf(node);
  if (!r) return -1;
  r->volume = r->target = r->previousTarget = SlotArg(slot);
  ApplySoundVolume(node, SlotArg(slot));
  return 0;
}

int HandleSoundFadeTarget(int slot) {
  SoundChannelRecord* r = SoundRecordOf(SlotNode(slot));
  if (!r) return -1;
  // Leaves fadeRate alone; the rate for the new target is worked out by the next HandleSoundPlay.
  r->previousTarget = r->target;
  r->target = SlotArg(slot);
  return 0;
}

// The record of a loaded channel, or null (kinds 7 to 12 and 14).
static SoundChannelRecord* LoadedRecord(int slot) {
  SoundChannelRecord* r = SoundRecordOf(SlotNode(slot));
  return r && r->state != kSoundUnloaded ? r : nullptr;
}

int HandleSoundLoopCount(int slot) {
  if (SoundChannelRecord* r = LoadedRecord(slot)) r->loopCount = SlotArg(slot);
  return 0;
}

// An end point past the sound is cut to its length, while a start or loop point there falls back
// to 0. In a sound of 5000 ms, an end of 6000 becomes 5000 and a start of 5000 becomes 0.
int HandleSoundEndPoint(int slot) {
  if (SoundChannelRecord* r = LoadedRecord(slot))
    r->endPoint = SlotArg(slot) > r->totalMs ? (int32_t)r->totalMs : SlotArg(slot);
  return 0;
}

int HandleSoundStartPoint(int slot) {
  if (SoundChannelRecord* r = LoadedRecord(slot)) r->startPoint = SlotArg(slot) < r->totalMs ? SlotArg(slot) : 0;
  return 0;
}

int HandleSoundLoopPoint(int slot) {
  if (SoundChannelRecord* r = LoadedRecord(slot)) r->loopPoint = SlotArg(slot) < r->totalMs ? SlotArg(slot) : 0;
  return 0;
}

int HandleSoundPan(int slot) {
  if (SoundChannelRecord* r = LoadedRecord(slot)) {
    r->pan = SlotArg(slot);
    SetBufferPan(r, r->pan);
  }
  return 0;
}

int HandleSoundFrequency(int slot) {
  if (SoundChannelRecord* r = LoadedRecord(slot)) {
    r->frequency = SlotArg(slot);
    ApplySoundFrequency(r, r->frequency);
  }
  return 0;
}

int HandleSoundExists(int) { return 0; }

int HandleSoundStop(int slot) {
  ObjectNode* node = SlotNode(slot);
  SoundChannelRecord* r = LoadedRecord(slot);
  if (!r) return 0;
  // Without a name a later play cannot bring the sound back; only a new load can.
  r->fileName[0] = 0;
  memset(&r->source, 0, sizeof r->source);
  if (node->group) ApplyGroupVolume(node->firstChild);
  else SetBufferVolume(node, 0);
  ReleaseSoundChannel(r);
  r->state = kSoundUnloaded;
  return 0;
}

// ------------------------------------------------------------ per-pass walks

static bool SkipPaused(ObjectNode* node) { return g_SoundTreePaused || IsSoundNodePaused(node); }

int UpdateSoundFades(ObjectNode* first) {
  for (ObjectNode* n = first; n; n = n->nextSibling) {
    if (n->group && n->firstChild) UpdateSoundFades(n->firstChild);
    SoundChannelRecord* r = SoundRecordOf(n);
    if (!r) continue;
    if (g_StopFlag) {
      if (r->state > 0) SilenceSoundForShutdown(n);
      continue;
    }
    if (r->state != kSoundFadingIn && r->state != kSoundFadingOut) continue;
    uint32_t now = NowTick();
    if (SkipPaused(n)) {
      // Moves the fade's start along with the clock while paused. A fade begun at 1000 and paused
      // at 1300 has its start at 1050 when the pass runs at 1350, so 300 ms remain elapsed.
      if (r->pauseTick) r->fadeStart += now - r->pauseTick;
      r->pauseTick = now;
      continue;
    }
    int32_t v = SoundFadeVolume(r->fadeFrom, now - r->fadeStart, r->fadeRate);
    // The sign of the rate tells which side the target is approached from. Overshoot is replaced
    // by the exact target.
    if (r->fadeRate < 0 ? v <= r->target : v >= r->target) {
      v = r->target;
      r->fadeDone = now;
    }
    ApplySoundVolume(n, v);
    r->volume = v;
    if (r->fadeDone) {
      r->fadeDone = 0;
      if (r->state == kSoundFadingIn) {
        r->state = kSoundPlaying;
      } else {
        // The fade-out left the target at 0; putting back 256 lets the next play be heard.
        r->volume = r->target = r->previousTarget = 256;
        r->fadeFrom = 0;
        r->state = kSoundUnloaded;
        ReleaseSoundChannel(r);
      }
    }
  }
  return 0;
}

int TrackPlayPositions(ObjectNode* first) {
  for (ObjectNode* n = first; n; n = n->nextSibling) {
    if (n->group && n->firstChild) {
      int c = TrackPlayPositions(n->firstChild);
      if (c < 0) return c;
    }
    SoundChannelRecord* r = SoundRecordOf(n);
    if (!r || r->state < kSoundFadingIn) continue;
    if (g_StopFlag) {
      SilenceSoundForShutdown(n);
      continue;
    }
    // A buffer not started yet has played nothing.
    if (SkipPaused(n) || r->startDue) continue;
    uint32_t advance = 0;
    int c = ReadCursorAdvance(r, &advance, -310, -320);
    // One failing channel ends the walk for those after it, so a live channel must have a buffer
    // unless it is paused or startDue.
    if (c != 0) return c;
    int64_t position = r->playedBytes + advance;
    // A non-zero pendingEnd replaces both the end and the loop point until playback crosses it,
    // when the pair is cleared.
    int32_t end = r->pendingEnd ? r->pendingEnd : r->endPoint;
    int32_t loop = r->pendingEnd ? r->pendingLoop : r->loopPoint;
    // At 176400 bytes per second an end of 2000 ms is reached at byte 352800, and a loop point of
    // 500 ms then sets the count to 88200. A rate of 0 never reaches the end, which also avoids
    // the division.
    if (r->bytesPerSecond <= 0 || position * 1000 / r->bytesPerSecond < end) {
      r->playedBytes = position;
      continue;
    }
    int64_t next = (int64_t)loop * r->bytesPerSecond / 1000;
    r->pendingEnd = r->pendingLoop = 0;
    int32_t counter = r->playCounter + 1;
    // The counter is at least 1 here, so a playLimit of 0 never matches and the sound repeats
    // without end. A limit of 3 releases the channel at the third arrival.
    if (counter != r->playLimit) {
      r->playCounter = counter;
      r->playedBytes = next;
    } else {
      r->playLimit = 0;
      r->playCounter = 0;
      r->playedBytes = 0;
      ReleaseSoundChannel(r);
      r->state = kSoundUnloaded;
    }
  }
  return 0;
}
