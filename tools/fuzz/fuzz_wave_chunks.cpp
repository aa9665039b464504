// Fuzz target: the WAV chunk locator, the container checks, the PCM
// format reader and the format handed to the converter over any bytes, then the whole stream fill (seek, loops,
// halves) of whatever opens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "fuzz_support.h"
#include "media/sound_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WaveChunks chunks;
  volatile uint32_t sum = 0;
  if (FindWaveChunks(data, size, &chunks) == 0) {
    FuzzReached();
    for (uint32_t i = 0; i < chunks.fmtSize; ++i) sum = sum + chunks.fmt[i];
    for (uint32_t i = 0; i < chunks.dataSize; i += 97) sum = sum + chunks.data[i];
    SoundPcmFormat f;
    ReadPcmFormat(chunks.fmt, chunks.fmtSize, &f);
  }
  WaveHeader header;
  if (WalkWaveHeader(data, size, &header) == 0) {
    for (uint32_t i = 0; i < header.fmtSize; ++i) sum = sum + header.fmt[i];
    for (uint32_t i = 0; i < header.dataSize; i += 97) sum = sum + header.data[i];
  }
  if (header.fmt && header.formatTag != 1) {
    // The conversion path: the body as the converter gets it, every byte
    // it may read inside the buffer.
    uint32_t room = header.fmtSize < 18 ? 18 : header.fmtSize;
    uint8_t* body = (uint8_t*)calloc(1, room);
    memcpy(body, header.fmt, header.fmtSize);
    uint32_t reads = BoundConversionFormat(body, header.fmtSize);
    if (reads > room) abort();
    for (uint32_t i = 0; i < reads; ++i) sum = sum + body[i];
    free(body);
  }

  // The stream as a channel plays it, without a device.
  g_SoundMode = 1;
  g_SoundDevice = nullptr;
  SoundChannelRecord r{};
  r.format = kSoundFormatWav;
  r.image = (uint8_t*)malloc(size ? size : 1);
  if (size) memcpy(r.image, data, size);
  r.imageSize = (uint32_t)size;
  if (OpenSoundStream(&r) == 0) {
    // Points and counts from the last bytes of the input.
    int32_t a = size > 2 ? (int8_t)data[size - 1] * 37 : 0, b = size > 2 ? (int8_t)data[size - 2] * 11 : 0;
    r.loopCount = size > 3 ? data[size - 3] % 4 : 0;
    r.loopPoint = b;
    if (a > 0 && a < r.endPoint) r.endPoint = a;
    SeekSoundChannel(&r, a - 100);
    for (int i = 0; i < 4; ++i) {
      r.writeOffset = (i & 1) ? r.bufferSize / 2 : 0;
      if (RefillSoundChannel(&r) != 0) break;
    }
  }
  ReleaseSoundChannel(&r);
  return 0;
}
