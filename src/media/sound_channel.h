// Sound channels: the record every SoundTree node carries, the output
// device the channels play through (a table of functions: DirectSound in
// the program, a fake buffer in tests), the volume, pan and frequency
// arithmetic, pausing, fades, play-position tracking and the handlers the
// sound thread runs for the command ring. Everything here runs under the
// engine lock on the sound thread (the sound commands read records under it
// too).
#pragma once
#include <atomic>
#include <cstdint>
#include "files/file_locator.h"

struct ObjectNode;

constexpr int64_t kSilentSoundId = 999999999;
constexpr int kSoundNameSize = 261;
// Decode and spill slack: one request's worth beyond a half.
constexpr uint32_t kSoundSpillSize = 4096;

enum SoundFormat : uint8_t { kSoundFormatNone = 0, kSoundFormatOgg = 1, kSoundFormatWav = 2 };
enum SoundSourceKind : uint8_t { kSourcePcmWave = 0, kSourceOgg = 1, kSourceConvertedWave = 2 };
enum SoundChannelState : int8_t {
  kSoundUnloaded = 0,
  kSoundLoaded = 1,
  kSoundFadingIn = 2,
  kSoundPlaying = 3,
  kSoundFadingOut = 4,
};

enum SoundCommandKind : uint8_t {
  kSoundCmdLoad = 1,
  kSoundCmdPlay = 2,
  kSoundCmdPause = 3,
  kSoundCmdFadeOut = 4,
  kSoundCmdVolume = 5,
  kSoundCmdFadeTarget = 6,
  kSoundCmdLoopCount = 7,
  kSoundCmdEndPoint = 8,
  kSoundCmdStartPoint = 9,
  kSoundCmdLoopPoint = 10,
  kSoundCmdPan = 11,
  kSoundCmdFrequency = 12,
  kSoundCmdExists = 13,
  kSoundCmdStop = 14,
};

// The PCM format of a channel's buffer (WAVEFORMATEX fields).
struct SoundPcmFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t rate;
  uint32_t averageBytes;
  uint16_t block;
  uint16_t bits;
  uint16_t extra;
};

struct OggVorbis_File;

struct SoundChannelRecord {
  char fileName[kSoundNameSize];
  // Where the load's poster found fileName; every (re)load reads from there.
  LocatedFile source;
  uint8_t format;      // SoundFormat
  uint8_t enabled;
  uint8_t sourceKind;  // SoundSourceKind
  int8_t state;        // SoundChannelState
  uint8_t paused;
  int32_t playLimit;
  int32_t playCounter;
  int32_t loopCount;  // 0 endless, n plays n times
  int64_t playedBytes;
  int64_t totalMs;
  int32_t startPoint;
  int32_t loopPoint;
  uint32_t pauseTick;
  int32_t endPoint;
  int32_t pendingLoop;
  int32_t pendingEnd;
  int32_t pan;
  int32_t frequency;
  int32_t volume;
  int32_t fadeFrom;
  int32_t target;
  int32_t previousTarget;
  int32_t fadeTime;
  int32_t fadeRate;  // volume units * 1024 per ms
  uint32_t fadeStart;
  uint32_t fadeDone;
  // ---- stream (sound_stream.h)
  uint8_t* image;  // the file; for a converted WAV its PCM
  uint32_t imageSize;
  int64_t memoryPosition;  // the Ogg callbacks' read position
  uint8_t* decode;         // half + kSoundSpillSize
  uint8_t* spill;          // kSoundSpillSize
  uint32_t spillLength;
  uint32_t writeOffset;
  uint8_t halfMarker;
  uint32_t lastCursor;
  int64_t streamPosition;  // byte of the next decode, negative in leading silence
  int64_t pcmPosition;     // Ogg: sample of the next decode; WAV: byte in the data chunk
  int64_t pendingSilence;
  int64_t bytesPerSecond;
  void* buffer;  // the device's buffer object
  const uint8_t* pcmData;
  uint32_t pcmSize;
  uint32_t bufferSize;
  SoundPcmFormat pcm;
  // The Ogg decoder is kept open between refills; it delivers the same
  // bytes as a reopen and a seek to pcmPosition would.
  OggVorbis_File* decoder;
  // Sound thread only. The first half is still to be decoded and the buffer
  // started (a play or a resume); the refill of the same pass does it.
  uint8_t startDue;
  // A decode passed the end with the loop point not below the end point:
  // the loop point becomes 0 when the half is handed over (under the lock).
  uint8_t loopCleared;
};

// The output device, one buffer per channel. A null g_SoundDevice is "no
// DirectSound object": buffers are not made and nothing is applied.
struct SoundDeviceOps {
  // Makes r->buffer for r->pcm and r->bufferSize bytes; 0 or non-zero.
  int (*createBuffer)(SoundChannelRecord* r);
  // Stops and releases r->buffer (null afterwards).
  void (*releaseBuffer)(SoundChannelRecord* r);
  // Plays looping; 0 or non-zero.
  int (*play)(SoundChannelRecord* r);
  void (*setVolume)(SoundChannelRecord* r, int32_t hundredthsDb);
  void (*setPan)(SoundChannelRecord* r, int32_t hundredthsDb);
  void (*setFrequency)(SoundChannelRecord* r, uint32_t hz);
  // Play and write cursors; 0 or non-zero.
  int (*cursors)(SoundChannelRecord* r, uint32_t* play, uint32_t* write);
  // Copies size bytes at offset (may wrap); 0 or non-zero.
  int (*write)(SoundChannelRecord* r, uint32_t offset, const uint8_t* data, uint32_t size);
  // Reads size bytes at offset, only from the first locked region: the
  // count read, or -1.
  int (*read)(SoundChannelRecord* r, uint32_t offset, uint8_t* out, uint32_t size);
};
extern const SoundDeviceOps* g_SoundDevice;

// 0 sound off, 1 on, 2 required (before DirectSound was made). The sound
// thread and the command paths read it; sequentially consistent like every
// flag the threads share.
extern std::atomic<int8_t> g_SoundMode;
// The tree-paused byte of the focus pause (P).
extern uint8_t g_SoundTreePaused;
// The other inputs of the focus pause: F, the engine's inactive pause
// (set while it holds the script clocks), and R, the keep-running switch
// (1, the initial value: sound goes on while the main window is inactive).
// The inactive pause and the engine-settings command write them.
extern std::atomic<uint8_t> g_SoundInactivePause;
extern std::atomic<uint8_t> g_SoundKeepRunning;
// The ground's word of each (g_CoreHost.inactivePauseChanged and
// keepRunningChanged land here).
void TellSoundPaused(bool paused);
void TellSoundKeepRunning(uint8_t keepRunning);

// ---- arithmetic (pure)
// Hundredths of a decibel for a volume 0..256: -10000..0.
int32_t SoundVolumeToHundredths(int32_t v);
// DirectSound pan for 0..512 (256 centre; outside counts as 256).
int32_t SoundPanToHundredths(int32_t p);
// Frequency for setting f (0..512, 256 = rate) of a sound of the given rate.
uint32_t SoundFrequencyHz(int32_t f, uint32_t rate);
// The focus pause of one pass (R, F, A, P): +1 pause the tree, -1 resume
// it, 0 nothing; updates *p.
int FocusPauseStep(uint8_t keepRunning, uint8_t inactivePaused, uint8_t active, uint8_t* p);
// Fade volume after elapsed ms: from + elapsed * rate / 1024 (32-bit).
int32_t SoundFadeVolume(int32_t from, uint32_t elapsed, int32_t rate);
// Fade rate for a change over time ms (an immediate jump for 0).
int32_t SoundFadeRate(int32_t change, int32_t time);

// ---- records and the tree
inline SoundChannelRecord* SoundRecordOf(ObjectNode* n);
SoundChannelRecord* AttachSoundRecord(ObjectNode* node);
// Releases the channel's buffers and frees the record (node->extension := null).
void FreeSoundRecord(ObjectNode* node);
// The sound tree's standing records (the scene asks for them through
// g_SceneHost.soundStanding): a zero-filled record on the root,
// AttachSoundRecord on "S0".
int AttachSoundStandingRecords(ObjectNode* root, ObjectNode* standing);

int32_t GetEffectiveVolume(ObjectNode* node);
void ApplySoundVolume(ObjectNode* node, int32_t v);
void ApplyGroupVolume(ObjectNode* first);
void SetBufferVolume(ObjectNode* node, int32_t v);
void SetBufferPan(SoundChannelRecord* r, int32_t p);
void ApplySoundFrequency(SoundChannelRecord* r, int32_t f);
int IsSoundNodeEnabled(ObjectNode* node);
int IsSoundNodePaused(ObjectNode* node);
int PauseSoundChannel(ObjectNode* node);
int ResumeSoundChannel(ObjectNode* node);
int SetSoundNodePaused(ObjectNode* node, int p);
int SetSoundSubtreePaused(ObjectNode* node, int p);
int SetSoundTreePaused(ObjectNode* first, int p);
int LoadSoundFile(SoundChannelRecord* r, int64_t key);

// The per-pass walks (first node of a chain); the refill walk is in
// sound_pass.h.
int UpdateSoundFades(ObjectNode* first);
int TrackPlayPositions(ObjectNode* first);
// During shutdown: a live channel turned down to 2 (scaled by its groups),
// a group's children re-applied; the state becomes 0.
void SilenceSoundForShutdown(ObjectNode* node);

// The 14 handlers; each reads node, name and argument from ring slot `slot`.
int HandleSoundLoad(int slot);
int HandleSoundPlay(int slot);
int HandleSoundPause(int slot);
int HandleSoundFadeOut(int slot);
int HandleSoundVolume(int slot);
int HandleSoundFadeTarget(int slot);
int HandleSoundLoopCount(int slot);
int HandleSoundEndPoint(int slot);
int HandleSoundStartPoint(int slot);
int HandleSoundLoopPoint(int slot);
int HandleSoundPan(int slot);
int HandleSoundFrequency(int slot);
int HandleSoundExists(int slot);
int HandleSoundStop(int slot);

#include "scene/object_tree.h"
inline SoundChannelRecord* SoundRecordOf(ObjectNode* n) {
  return n ? static_cast<SoundChannelRecord*>(n->extension) : nullptr;
}
