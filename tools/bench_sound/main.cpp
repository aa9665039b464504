// bench_sound: cost of the sound thread's refills. Prints
//   figure ogg_refill_vs_vorbisfile R   one Ogg refill of half a second
//                                       (44.1 kHz stereo) over the bare
//                                       vorbisfile decode of the same bytes
//                                       (each side the best of 7 runs)
//   figure ogg_refill_ms T              one such refill (best of 7)
//   figure lock_hold_16ch_ms T          mean time the engine lock is held
//                                       per sound pass, 16 Ogg channels
//                                       started in one frame, over 20 s of
//                                       passes
//   figure lock_hold_16ch_p99_ms T      the 99th percentile of those holds
//   figure lock_hold_16ch_max_ms T      the longest hold of a pass
//   figure lock_hold_16ch_first_ms T    the first pass, which runs the 16
//                                       plays and starts their buffers
// The 16-channel run is made 9 times in the process; each lock figure is
// the best of those runs (a loaded machine only ever stretches a hold).
// The lock is timed from the pass's own leave and enter points: decoding
// happens with it left. The streams are loaded before the frame (their
// headers are read by the load command, not by the play). The passes run
// natively over a buffer in memory whose cursors follow a simulated clock;
// run.sh beside it builds without the sanitizers.
#include <ctime>
#ifdef _WIN32
#include <windows.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>
#include "core/clock.h"
#include "core/engine_globals.h"
#include "media/sound_channel.h"
#include "media/sound_pass.h"
#include "media/sound_ring.h"
#include "media/sound_stream.h"
#include "scene/object_tree.h"
#include "tools/sound_fixtures/sound_fixtures.h"
#include "app/engine_wiring.h"

namespace {

double NowMs() {
#ifdef _WIN32
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
#else
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
#endif
}

uint32_t g_clock = 1000;

// A buffer that plays at its byte rate on the simulated clock.
struct BenchBuffer {
  std::vector<uint8_t> bytes;
  uint32_t started = 0;
  int64_t rate = 0;
  bool playing = false;
};
BenchBuffer* Of(SoundChannelRecord* r) { return static_cast<BenchBuffer*>(r->buffer); }
int Create(SoundChannelRecord* r) {
  BenchBuffer* b = new BenchBuffer;
  b->bytes.assign(r->bufferSize, 0);
  b->rate = r->bytesPerSecond;
  r->buffer = b;
  return 0;
}
void Release(SoundChannelRecord* r) {
  delete Of(r);
  r->buffer = nullptr;
}
int Play(SoundChannelRecord* r) {
  Of(r)->playing = true;
  Of(r)->started = g_clock;
  return 0;
}
void Ignore(SoundChannelRecord*, int32_t) {}
void IgnoreHz(SoundChannelRecord*, uint32_t) {}
int Cursors(SoundChannelRecord* r, uint32_t* play, uint32_t* write) {
  BenchBuffer* b = Of(r);
  int64_t at = b->playing ? (int64_t)(g_clock - b->started) * b->rate / 1000 : 0;
  at -= at % 4;
  *play = (uint32_t)(at % (int64_t)b->bytes.size());
  *write = (uint32_t)((at + b->rate / 100) % (int64_t)b->bytes.size());
  return 0;
}
int Write(SoundChannelRecord* r, uint32_t offset, const uint8_t* data, uint32_t size) {
  memcpy(Of(r)->bytes.data() + offset, data, size);
  return 0;
}
int Read(SoundChannelRecord*, uint32_t, uint8_t*, uint32_t) { return -1; }
const SoundDeviceOps kBenchDevice = {Create, Release, Play, Ignore, Ignore, IgnoreHz, Cursors, Write, Read};

double BareDecodeMs(const std::vector<uint8_t>& ogg, int halves) {
  SoundChannelRecord r{};
  r.image = (uint8_t*)ogg.data();
  r.imageSize = (uint32_t)ogg.size();
  OggVorbis_File vf;
  ov_callbacks cb = {OggMemoryRead, OggMemorySeek, OggMemoryClose, OggMemoryTell};
  if (ov_open_callbacks(&r, &vf, nullptr, 0, cb) != 0) return -1;
  std::vector<char> out(88200 + 4096);
  double t = NowMs();
  int bs = 0;
  for (int h = 0; h < halves; ++h) {
    long got = 0;
    while (got < 88200) {
      long n = ov_read(&vf, out.data() + got, 4096, 0, 2, 1, &bs);
      if (n <= 0) {
        ov_pcm_seek(&vf, 0);
        continue;
      }
      got += n;
    }
  }
  t = NowMs() - t;
  ov_clear(&vf);
  return t / halves;
}

double RefillMs(const std::vector<uint8_t>& ogg, int halves) {
  SoundChannelRecord r{};
  r.format = kSoundFormatOgg;
  r.image = (uint8_t*)malloc(ogg.size());
  memcpy(r.image, ogg.data(), ogg.size());
  r.imageSize = (uint32_t)ogg.size();
  if (OpenSoundStream(&r) != 0) return -1;
  SeekSoundChannel(&r, 0);
  double t = NowMs();
  for (int h = 0; h < halves; ++h) {
    r.writeOffset = (h & 1) ? r.bufferSize / 2 : 0;
    RefillSoundChannel(&r);
  }
  t = NowMs() - t;
  ReleaseSoundChannel(&r);
  return t / halves;
}

// The lock as a pass takes and leaves it, timed.
double g_heldFrom = 0, g_held = 0;
void LeaveLock() { g_held += NowMs() - g_heldFrom; }
void EnterLock() { g_heldFrom = NowMs(); }
const SoundPassLock kTimedLock = {LeaveLock, EnterLock};

struct LockFigures {
  double mean, p99, max, first;
};

// 16 Ogg channels loaded, their plays posted in one frame, then 1000
// passes 20 simulated ms apart.
LockFigures SixteenChannels(const std::vector<uint8_t>& ogg) {
  WireEngine();
  WireSoundTree();
  CreateStandingNodes();
  InitSoundCommandRing();
  for (int i = 0; i < 16; ++i) {
    char path[32];
    snprintf(path, sizeof path, "S0/ch%d", i);
    ObjectNode* n = CreateObjectNode(g_SoundTree, path, 0, 1);
    SoundChannelRecord* r = AttachSoundRecord(n);
    r->format = kSoundFormatOgg;
    r->image = (uint8_t*)malloc(ogg.size());
    memcpy(r->image, ogg.data(), ogg.size());
    r->imageSize = (uint32_t)ogg.size();
    OpenSoundStream(r);
    r->state = kSoundLoaded;
    PostSoundCommand(n, kSoundCmdPlay, nullptr, 500);
  }
  std::vector<double> holds;
  double total = 0;
  const int passes = 1000;
  for (int p = 0; p < passes; ++p) {
    g_clock += 20;
    g_held = 0;
    g_heldFrom = NowMs();
    RunSoundPass(g_SoundTree->firstChild, &kTimedLock);
    g_held += NowMs() - g_heldFrom;
    total += g_held;
    holds.push_back(g_held);
  }
  LockFigures f;
  f.first = holds[0];
  f.mean = total / passes;
  std::sort(holds.begin(), holds.end());
  f.p99 = holds[holds.size() * 99 / 100];
  f.max = holds.back();
  for (ObjectNode* n = g_SoundTree->firstChild; n; n = n->nextSibling) {
    for (ObjectNode* c = n->firstChild; c; c = c->nextSibling) FreeSoundRecord(c);
    FreeSoundRecord(n);
  }
  FreeSoundRecord(g_SoundTree);
  DestroyObjectTrees();
  return f;
}

}  // namespace

int main() {
  g_SoundMode = 1;
  g_SoundDevice = &kBenchDevice;
  g_TestClock = &g_clock;
  std::vector<uint8_t> ogg = MakeOgg(ToneSamples(2, 44100, 10.0, 440, 9000), 2, 44100);
  const int halves = 40, runs = 7;
  RefillMs(ogg, 4);  // warm the caches
  double bare = 1e9, ours = 1e9;
  for (int i = 0; i < runs; ++i) {
    bare = std::min(bare, BareDecodeMs(ogg, halves));
    ours = std::min(ours, RefillMs(ogg, halves));
  }
  printf("figure ogg_refill_ms %.3f\n", ours);
  printf("figure ogg_refill_vs_vorbisfile %.3f\n", ours / bare);

  WireSoundTree();
  g_SoundThreadStatus = 0;
  LockFigures best = {1e9, 1e9, 1e9, 1e9};
  for (int i = 0; i < 9; ++i) {
    LockFigures f = SixteenChannels(ogg);
    best.mean = std::min(best.mean, f.mean);
    best.p99 = std::min(best.p99, f.p99);
    best.max = std::min(best.max, f.max);
    best.first = std::min(best.first, f.first);
  }
  printf("figure lock_hold_16ch_ms %.3f\n", best.mean);
  printf("figure lock_hold_16ch_p99_ms %.3f\n", best.p99);
  printf("figure lock_hold_16ch_max_ms %.3f\n", best.max);
  printf("figure lock_hold_16ch_first_ms %.3f\n", best.first);
  return 0;
}
