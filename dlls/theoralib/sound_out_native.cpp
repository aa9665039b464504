// The native sound output: no device, a record. The listener has heard
// what the clock has passed since the output opened; whenever that is
// asked (and at the close) the sound due by then is taken from the fill
// and counted in the record, as a device would have played it.
#include "dlls/theoralib/sound_out.h"

#include <time.h>

#include <mutex>
#include <new>

namespace {

std::mutex g_recordLock;
SoundOutRecord g_record;
int64_t (*g_clock)() = nullptr;

int64_t NowMs() {
  if (g_clock) return g_clock();
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

struct SoundOut {
  int channels, rate;
  SoundFillFn fill;
  void* context;
  int64_t startMs;
  int64_t taken;  // frames taken from the fill
  bool ended;
  std::mutex lock;
  int16_t buffer[4096];
};

namespace {

int64_t Due(const SoundOut* o) {
  int64_t ms = NowMs() - o->startMs;
  return ms <= 0 ? 0 : ms * o->rate / 1000;
}

// Takes the sound due by now from the fill.
void TopUp(SoundOut* o) {
  int64_t want = Due(o) - o->taken;
  const int32_t most = (int32_t)(sizeof o->buffer / sizeof o->buffer[0]) / o->channels;
  while (want > 0 && !o->ended) {
    int32_t got = o->fill(o->context, o->buffer, want < most ? (int32_t)want : most);
    if (got <= 0) {
      o->ended = true;
      break;
    }
    int32_t loudest = 0;
    for (int32_t i = 0; i < got * o->channels; ++i) {
      int32_t v = o->buffer[i] < 0 ? -(int32_t)o->buffer[i] : o->buffer[i];
      if (v > loudest) loudest = v;
    }
    std::lock_guard<std::mutex> lock(g_recordLock);
    g_record.frames += got;
    if (loudest > g_record.loudest) g_record.loudest = loudest;
    o->taken += got;
    want -= got;
  }
}

}  // namespace

SoundOut* OpenSoundOut(int channels, int rate, SoundFillFn fill, void* context) {
  if (channels < 1 || channels > 8 || rate < 1 || !fill) return nullptr;
  SoundOut* o = new (std::nothrow) SoundOut;
  if (!o) return nullptr;
  o->channels = channels;
  o->rate = rate;
  o->fill = fill;
  o->context = context;
  o->startMs = NowMs();
  o->taken = 0;
  o->ended = false;
  std::lock_guard<std::mutex> lock(g_recordLock);
  ++g_record.opened;
  g_record.channels = channels;
  g_record.rate = rate;
  return o;
}

int64_t SoundOutHeard(SoundOut* o) {
  if (!o) return 0;
  std::lock_guard<std::mutex> lock(o->lock);
  TopUp(o);
  int64_t due = Due(o);
  return due < o->taken ? due : o->taken;
}

void CloseSoundOut(SoundOut* o) {
  if (!o) return;
  {
    std::lock_guard<std::mutex> lock(o->lock);
    TopUp(o);
  }
  delete o;
  std::lock_guard<std::mutex> lock(g_recordLock);
  ++g_record.closed;
}

SoundOutRecord SoundOutPlayed() {
  std::lock_guard<std::mutex> lock(g_recordLock);
  return g_record;
}

void SetSoundOutClock(int64_t (*ms)()) { g_clock = ms; }
