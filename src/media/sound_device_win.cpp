// The DirectSound side of the channels: the one IDirectSound object and one
// secondary buffer of one second per playing channel.
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>
#include <cstring>
#include "media/sound_device_win.h"

// While this is null, CreateBuffer fails and no channel gets a buffer.
IDirectSound* g_DirectSound = nullptr;

static IDirectSoundBuffer* BufferOf(SoundChannelRecord* r) { return static_cast<IDirectSoundBuffer*>(r->buffer); }

// Needs the record's pcm fields and bufferSize filled in beforehand; r->buffer is set only on
// success.
static int CreateBuffer(SoundChannelRecord* r) {
  if (!g_DirectSound) return -1;
  WAVEFORMATEX wfx = {};
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = r->pcm.channels;
  wfx.nSamplesPerSec = r->pcm.rate;
  wfx.nAvgBytesPerSec = r->pcm.averageBytes;
  wfx.nBlockAlign = r->pcm.block;
  wfx.wBitsPerSample = r->pcm.bits;
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(DSBUFFERDESC1);  // the first-version description
  // The control flags are what make the later SetVolume, SetPan and SetFrequency calls possible,
  // and global focus keeps the buffer audible when another window has the focus.
  desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN |
                 DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE;
  desc.dwBufferBytes = r->bufferSize;
  desc.lpwfxFormat = &wfx;
  IDirectSoundBuffer* b = nullptr;
  if (FAILED(g_DirectSound->CreateSoundBuffer(&desc, &b, nullptr)) || !b) return -1;
  r->buffer = b;
  return 0;
}

static void ReleaseBuffer(SoundChannelRecord* r) {
  if (IDirectSoundBuffer* b = BufferOf(r)) {
    b->Stop();
    b->Release();
  }
  r->buffer = nullptr;
}

// Looping keeps the one-second buffer running while the refills replace its halves in turn;
// without it, playback would end with the buffer.
static int Play(SoundChannelRecord* r) { return FAILED(BufferOf(r)->Play(0, 0, DSBPLAY_LOOPING)) ? -1 : 0; }
static void SetVolume(SoundChannelRecord* r, int32_t v) { BufferOf(r)->SetVolume(v); }
static void SetPan(SoundChannelRecord* r, int32_t v) { BufferOf(r)->SetPan(v); }
static void SetFrequency(SoundChannelRecord* r, uint32_t hz) { BufferOf(r)->SetFrequency(hz); }

static int Cursors(SoundChannelRecord* r, uint32_t* play, uint32_t* write) {
  DWORD p = 0, w = 0;
  if (FAILED(BufferOf(r)->GetCurrentPosition(&p, &w))) return -1;
  *play = p;
  *write = w;
  return 0;
}

// Locks a region, restoring a lost buffer and trying once more; a second failure goes to the
// caller.
static HRESULT LockRegion(IDirectSoundBuffer* b, uint32_t offset, uint32_t size, void** p1, DWORD* n1, void** p2,
                          DWORD* n2) {
  HRESULT hr = b->Lock(offset, size, p1, n1, p2, n2, 0);
  if (hr == DSERR_BUFFERLOST) {
    b->Restore();
    hr = b->Lock(offset, size, p1, n1, p2, n2, 0);
  }
  return hr;
}

static int Write(SoundChannelRecord* r, uint32_t offset, const uint8_t* data, uint32_t size) {
  IDirectSoundBuffer* b = BufferOf(r);
  void *p1 = nullptr, *p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  if (FAILED(LockRegion(b, offset, size, &p1, &n1, &p2, &n2))) return -3040;
  if (n1 > size) n1 = size;
  memcpy(p1, data, n1);
  // A region that passes the buffer's end comes back in two parts: 1000 bytes at offset 176000 of
  // a 176400-byte buffer are 400 at the end and 600 at the start.
  if (p2 && n2) memcpy(p2, data + n1, n2 > size - n1 ? size - n1 : n2);
  b->Unlock(p1, n1, p2, n2);
  return 0;
}

static int Read(SoundChannelRecord* r, uint32_t offset, uint8_t* out, uint32_t size) {
  IDirectSoundBuffer* b = BufferOf(r);
  void *p1 = nullptr, *p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  if (FAILED(LockRegion(b, offset, size, &p1, &n1, &p2, &n2))) return -1;
  int got = -1;
  // Only a region in one piece is read; one that wraps returns -1, but is still unlocked below.
  if (p1 && n1 >= size) {
    memcpy(out, p1, size);
    got = (int)size;
  }
  b->Unlock(p1, n1, p2, n2);
  return got;
}

// Filled by position, so the order must match the members of SoundDeviceOps.
const SoundDeviceOps kDirectSoundDevice = {CreateBuffer, ReleaseBuffer, Play,    SetVolume, SetPan,
                                           SetFrequency, Cursors,       Write,   Read};
