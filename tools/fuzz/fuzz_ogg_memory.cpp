// Fuzz target: the Ogg Vorbis memory callbacks under any sequence of
// reads, seeks and tells, then vorbisfile over the rest of the bytes as a
// channel's stream with a few halves. The first byte's low 4 bits count
// the operation bytes that follow it; the image comes after them, so an
// Ogg file behind one zero byte is a seed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "fuzz_support.h"
#include "media/sound_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t ops = data[0] & 15;
  if (ops > size - 1) ops = size - 1;
  const uint8_t* image = data + 1 + ops;
  size_t imageSize = size - 1 - ops;
  SoundChannelRecord r{};
  r.image = (uint8_t*)malloc(imageSize ? imageSize : 1);
  if (imageSize) memcpy(r.image, image, imageSize);
  r.imageSize = (uint32_t)imageSize;
  uint8_t out[256];
  for (size_t i = 0; i < ops; ++i) {
    uint8_t op = data[1 + i];
    int64_t offset = (int64_t)(int8_t)op * 9;
    switch (op & 3) {
      case 0: OggMemoryRead(out, 1 + (op >> 5), (op >> 2) & 7, &r); break;
      case 1: OggMemorySeek(&r, offset, SEEK_SET); break;
      case 2: OggMemorySeek(&r, offset, SEEK_CUR); break;
      case 3: OggMemorySeek(&r, op & 0x80 ? INT64_MIN + op : -offset, op & 4 ? SEEK_END : 9); break;
    }
    long at = OggMemoryTell(&r);
    if (at < 0 || (uint64_t)at > r.imageSize) abort();
  }
  OggMemoryClose(&r);

  g_SoundMode = 1;
  g_SoundDevice = nullptr;
  r.format = kSoundFormatOgg;
  if (OpenSoundStream(&r) == 0) {
    FuzzReached();
    r.loopCount = ops ? data[1] % 3 : 0;
    SeekSoundChannel(&r, ops > 1 ? (int8_t)data[2] * 10 : 0);
    for (int i = 0; i < 3; ++i) {
      r.writeOffset = (i & 1) ? r.bufferSize / 2 : 0;
      if (RefillSoundChannel(&r) != 0) break;
    }
  }
  ReleaseSoundChannel(&r);
  return 0;
}
