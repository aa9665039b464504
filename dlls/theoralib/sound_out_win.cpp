// The Windows sound output: waveOut on the default device, a ring of
// buffers refilled by a thread of the library's own as the device gives
// them back; what has been heard is the device's own sample position. The
// thread also opens and closes the device: opening one can take a good
// part of a second, which the picture's thread must not wait for.
#include "dlls/theoralib/sound_out.h"

#include <windows.h>
#include <mmsystem.h>

#include <new>

namespace {

// Four buffers of 50 ms keep about 200 ms queued, and Run looks for returned ones at least every
// 20 ms.
constexpr int kBuffers = 4;
constexpr int kBufferMs = 50;

CRITICAL_SECTION g_recordLock;

BOOL CALLBACK InitRecordLock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&g_recordLock);
  return TRUE;
}

// The section is initialised by whichever thread asks first, exactly once, so both the output's
// thread and callers can come through here without any start-up order. It is never deleted.
CRITICAL_SECTION* RecordLock() {
  static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
  InitOnceExecuteOnce(&once, InitRecordLock, nullptr, nullptr);
  return &g_recordLock;
}
SoundOutRecord g_record;

}  // namespace

struct SoundOut {
  int channels, rate;
  SoundFillFn fill;
  void* context;
  HWAVEOUT device;
  HANDLE event, thread;
  volatile LONG stop;
  bool ended;
  int64_t queued;     // frames handed to the device
  // This and wraps extend the device's position to 64 bits; positionLock guards both, and the
  // device handle.
  uint32_t lastPosition;
  int64_t wraps;      // of the device's 32-bit position
  CRITICAL_SECTION positionLock;
  WAVEHDR headers[kBuffers];
  int16_t* samples[kBuffers];
  int32_t bufferFrames;
};

namespace {

// Fills buffer i from the sound and hands it to the device; false at the end.
bool Queue(SoundOut* o, int i) {
  // The fill may give less than asked, so it is called until the buffer is full or the sound ends.
  // A short last buffer is still played, but false is returned so that Run stops filling.
  int32_t got = 0;
  while (got < o->bufferFrames) {
    int32_t n = o->fill(o->context, o->samples[i] + (size_t)got * o->channels, o->bufferFrames - got);
    if (n <= 0) break;
    got += n;
  }
  if (got <= 0) return false;
  int32_t loudest = 0;
  for (int32_t k = 0; k < got * o->channels; ++k) {
    // Widened before negating, so that -32768 counts as 32768.
    int32_t v = o->samples[i][k] < 0 ? -(int32_t)o->samples[i][k] : o->samples[i][k];
    if (v > loudest) loudest = v;
  }
  WAVEHDR& h = o->headers[i];
  h.dwBufferLength = (DWORD)((size_t)got * o->channels * sizeof(int16_t));
  h.dwFlags &= ~WHDR_DONE;
  if (waveOutWrite(o->device, &h, sizeof h) != MMSYSERR_NOERROR) return false;
  o->queued += got;
  EnterCriticalSection(RecordLock());
  g_record.frames += got;
  if (loudest > g_record.loudest) g_record.loudest = loudest;
  LeaveCriticalSection(RecordLock());
  return got == o->bufferFrames;
}

bool OpenDevice(SoundOut* o) {
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = (WORD)o->channels;
  format.nSamplesPerSec = (DWORD)o->rate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = (WORD)(o->channels * 2);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, (DWORD_PTR)o->event, 0, CALLBACK_EVENT) != MMSYSERR_NOERROR)
    return false;
  for (int i = 0; i < kBuffers; ++i) {
    o->headers[i].lpData = (LPSTR)o->samples[i];
    o->headers[i].dwBufferLength = (DWORD)((size_t)o->bufferFrames * o->channels * sizeof(int16_t));
    // A failure at header i unprepares only those before it, then closes the device.
    if (waveOutPrepareHeader(device, &o->headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      for (int k = 0; k < i; ++k) waveOutUnprepareHeader(device, &o->headers[k], sizeof(WAVEHDR));
      waveOutClose(device);
      return false;
    }
    o->headers[i].dwFlags |= WHDR_DONE;  // free for the first fill
  }
  // The handle is published only once every header is prepared; from here on SoundOutHeard may
  // query it.
  EnterCriticalSection(&o->positionLock);
  o->device = device;
  LeaveCriticalSection(&o->positionLock);
  return true;
}

void CloseDevice(SoundOut* o) {
  // The handle is withdrawn under the lock before closing, so SoundOutHeard cannot query a closed
  // device and answers the last position it stored.
  EnterCriticalSection(&o->positionLock);
  HWAVEOUT device = o->device;
  o->device = nullptr;
  LeaveCriticalSection(&o->positionLock);
  if (!device) return;
  // The reset makes the device give back queued buffers; a header still queued cannot be
  // unprepared.
  waveOutReset(device);
  for (int i = 0; i < kBuffers; ++i)
    if (o->headers[i].dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(device, &o->headers[i], sizeof(WAVEHDR));
  waveOutClose(device);
}

DWORD WINAPI Run(LPVOID parameter) {
  SoundOut* o = (SoundOut*)parameter;
  if (!OpenDevice(o)) return 0;
  for (int i = 0; i < kBuffers && !o->ended; ++i)
    if (!Queue(o, i)) o->ended = true;
  // The loop goes on after the sound has ended, so that what is queued plays out and the position
  // stays readable until the close.
  while (!InterlockedCompareExchange(&o->stop, 0, 0)) {
    // One signal may stand for several returned buffers, so all are checked. Which is refilled
    // first does not matter: each takes the next samples of the sound.
    WaitForSingleObject(o->event, 20);
    for (int i = 0; i < kBuffers && !o->ended; ++i)
      if ((o->headers[i].dwFlags & WHDR_DONE) && !Queue(o, i)) o->ended = true;
  }
  CloseDevice(o);
  return 0;
}

}  // namespace

SoundOut* OpenSoundOut(int channels, int rate, SoundFillFn fill, void* context) {
  if (channels < 1 || channels > 8 || rate < 1 || !fill) return nullptr;
  // The parentheses zero every field, which lets CloseSoundOut clean up a half-built output.
  SoundOut* o = new (std::nothrow) SoundOut();
  if (!o) return nullptr;
  o->channels = channels;
  o->rate = rate;
  o->fill = fill;
  o->context = context;
  // At 44100 this gives 2205 + 1 = 2206 frames; the added one keeps the count above zero at tiny
  // rates.
  o->bufferFrames = rate * kBufferMs / 1000 + 1;
  InitializeCriticalSection(&o->positionLock);
  o->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  bool ok = o->event != nullptr;
  for (int i = 0; ok && i < kBuffers; ++i) {
    o->samples[i] = new (std::nothrow) int16_t[(size_t)o->bufferFrames * channels];
    ok = o->samples[i] != nullptr;
  }
  // The fill may run before this function returns, so everything Run reads is set by now. A device
  // that will not open only ends the thread: the output stays valid and its position 0.
  if (ok) o->thread = CreateThread(nullptr, 0, Run, o, 0, nullptr);
  if (!ok || !o->thread) {
    CloseSoundOut(o);
    return nullptr;
  }
  EnterCriticalSection(RecordLock());
  ++g_record.opened;
  g_record.channels = channels;
  g_record.rate = rate;
  LeaveCriticalSection(RecordLock());
  return o;
}

int64_t SoundOutHeard(SoundOut* o) {
  if (!o) return 0;
  EnterCriticalSection(&o->positionLock);
  MMTIME t = {};
  t.wType = TIME_SAMPLES;
  if (!o->device || waveOutGetPosition(o->device, &t, sizeof t) != MMSYSERR_NOERROR) {
    int64_t heard = o->wraps * 0x100000000LL + o->lastPosition;
    LeaveCriticalSection(&o->positionLock);
    return heard;  // not open yet (or no more): where it stood
  }
  // The device may answer in bytes instead: 8820 bytes of stereo are 2205 frames.
  uint32_t position = t.wType == TIME_SAMPLES ? t.u.sample
                      : t.wType == TIME_BYTES ? t.u.cb / (uint32_t)(o->channels * 2)
                                              : 0;
  // A position that went back has passed 2^32: after 0xFFFFFF00, 0x100 gives 0x100000100.
  if (position < o->lastPosition) ++o->wraps;
  o->lastPosition = position;
  int64_t heard = o->wraps * 0x100000000LL + position;
  LeaveCriticalSection(&o->positionLock);
  return heard;
}

void CloseSoundOut(SoundOut* o) {
  if (!o) return;
  if (o->thread) {
    // Stop is set before the event wakes the thread. The wait lasts through a fill in progress, so
    // the caller must hold no lock the fill needs, and the fill must not call this.
    InterlockedExchange(&o->stop, 1);
    SetEvent(o->event);
    WaitForSingleObject(o->thread, INFINITE);
    CloseHandle(o->thread);
  }
  bool counted = o->thread != nullptr;
  if (counted) {
    EnterCriticalSection(RecordLock());
    ++g_record.closed;
    LeaveCriticalSection(RecordLock());
  }
  for (int i = 0; i < kBuffers; ++i) delete[] o->samples[i];
  if (o->event) CloseHandle(o->event);
  DeleteCriticalSection(&o->positionLock);
  delete o;
}

SoundOutRecord SoundOutPlayed() {
  EnterCriticalSection(RecordLock());
  SoundOutRecord r = g_record;
  LeaveCriticalSection(RecordLock());
  return r;
}
