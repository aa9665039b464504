#include "media/sound_stream.h"
#include "core/byte_order.h"
#include <cstdlib>
#include <cstring>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

uint8_t g_SoundKeepOggDecoder = 1;

// ------------------------------------------------------------ WAV chunks

// Walks the chunks after the RIFF/WAVE header; the body of the first chunk
// with the id (size clamped to the image), or null.
static const uint8_t* FindChunk(const uint8_t* image, size_t size, const char* id, uint32_t* bodySize) {
  size_t at = 12;
  while (at + 8 <= size) {
    uint32_t len = ReadU32(image + at + 4);
    size_t body = at + 8;
    if (memcmp(image + at, id, 4) == 0) {
      size_t left = size - body;
      *bodySize = len > left ? (uint32_t)left : len;
      return image + body;
    }
    uint64_t next = (uint64_t)body + len + (len & 1);
    if (next > size) break;
    at = (size_t)next;
  }
  return nullptr;
}

int FindWaveChunks(const uint8_t* image, size_t size, WaveChunks* out) {
  memset(out, 0, sizeof *out);
  if (!image || size < 12 || memcmp(image, "RIFF", 4) != 0 || memcmp(image + 8, "WAVE", 4) != 0) return -10090;
  uint32_t fmtSize = 0, dataSize = 0;
  const uint8_t* fmt = FindChunk(image, size, "fmt ", &fmtSize);
  if (!fmt || fmtSize < 14) return -10090;
  const uint8_t* data = FindChunk(image, size, "data", &dataSize);
  if (!data) return -10090;
  out->fmt = fmt;
  out->fmtSize = fmtSize;
  out->data = data;
  out->dataSize = dataSize;
  return 0;
}

// One search of the walk: from `from` on, the chunks whose header lies in
// the image and starts before the RIFF chunk's end.
static bool FindChunkInRiff(const uint8_t* image, size_t size, uint64_t from, uint64_t riffEnd, const char* id,
                            uint64_t* body, uint32_t* length) {
  uint64_t at = from;
  while (at < riffEnd && at + 8 <= size) {
    uint32_t len = ReadU32(image + at + 4);
    if (memcmp(image + at, id, 4) == 0) {
      *body = at + 8;
      *length = len;
      return true;
    }
    at += 8 + (uint64_t)len + (len & 1);
  }
  return false;
}

int WalkWaveHeader(const uint8_t* image, size_t size, WaveHeader* out) {
  memset(out, 0, sizeof *out);
  if (!image || size < 8 || memcmp(image, "RIFF", 4) != 0) return -10040;
  if (size < 12 || memcmp(image + 8, "WAVE", 4) != 0) return -10050;
  uint64_t riffEnd = 8 + (uint64_t)ReadU32(image + 4);
  uint64_t fmtAt = 0, dataAt = 0;
  uint32_t fmtLength = 0, dataLength = 0;
  if (!FindChunkInRiff(image, size, 12, riffEnd, "fmt ", &fmtAt, &fmtLength)) return -10060;
  uint64_t afterFmt = fmtAt + fmtLength + (fmtLength & 1);
  if (!FindChunkInRiff(image, size, afterFmt, riffEnd, "data", &dataAt, &dataLength)) return -10080;
  // Both headers lie in the image, so both bodies start inside it or at its end.
  out->fmt = image + fmtAt;
  out->fmtSize = fmtLength < size - fmtAt ? fmtLength : (uint32_t)(size - fmtAt);
  out->data = image + dataAt;
  out->dataSize = dataLength < size - dataAt ? dataLength : (uint32_t)(size - dataAt);
  uint8_t tag[2] = {0, 0};
  memcpy(tag, out->fmt, out->fmtSize < 2 ? out->fmtSize : 2);
  out->formatTag = ReadU16(tag);
  return 0;
}

uint32_t BoundConversionFormat(uint8_t* fmt, uint32_t bodySize) {
  uint32_t room = bodySize > 18 ? bodySize - 18 : 0;
  uint32_t extra = ReadU16(fmt + 16);
  if (extra > room) extra = room;
  fmt[16] = (uint8_t)extra;
  fmt[17] = (uint8_t)(extra >> 8);
  return 18 + extra;
}

int ReadPcmFormat(const uint8_t* fmt, uint32_t fmtSize, SoundPcmFormat* out) {
  memset(out, 0, sizeof *out);
  if (!fmt || fmtSize < 14) return -10090;
  SoundPcmFormat f = {};
  f.formatTag = ReadU16(fmt);
  f.channels = ReadU16(fmt + 2);
  f.rate = ReadU32(fmt + 4);
  f.averageBytes = ReadU32(fmt + 8);
  f.block = ReadU16(fmt + 12);
  f.bits = fmtSize >= 16 ? ReadU16(fmt + 14) : 0;
  // A header is not trusted: only what the buffer can play, with a block
  // that matches it (the fill rounds by the block, the cursor maths
  // divides by the rate).
  if (f.formatTag != 1 || f.channels < 1 || f.channels > 2 || (f.bits != 8 && f.bits != 16) ||
      f.block != f.channels * f.bits / 8 || f.rate == 0 || f.rate > 1000000)
    return -10090;
  *out = f;
  return 0;
}

// ------------------------------------------------------------ Ogg memory callbacks

size_t OggMemoryRead(void* out, size_t size, size_t count, void* record) {
  SoundChannelRecord* r = (SoundChannelRecord*)record;
  if (!r->image || r->memoryPosition < 0 || (uint64_t)r->memoryPosition >= r->imageSize) return 0;
  uint64_t want = (uint64_t)size * count;
  uint64_t left = r->imageSize - (uint64_t)r->memoryPosition;
  if (want > left) want = left;
  memcpy(out, r->image + r->memoryPosition, (size_t)want);
  r->memoryPosition += (int64_t)want;
  return (size_t)want;
}

int OggMemorySeek(void* record, int64_t offset, int origin) {
  SoundChannelRecord* r = (SoundChannelRecord*)record;
  int64_t base;
  if (origin == SEEK_SET) base = 0;
  else if (origin == SEEK_CUR) base = r->memoryPosition;
  else if (origin == SEEK_END) base = r->imageSize;
  else return -1;
  // Positions outside the image are refused: a read must never start there.
  if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base < INT64_MIN - offset)) return -1;
  int64_t at = base + offset;
  if (at < 0 || at > (int64_t)r->imageSize) return -1;
  r->memoryPosition = at;
  return 0;
}

int OggMemoryClose(void*) { return 1; }

long OggMemoryTell(void* record) { return (long)((SoundChannelRecord*)record)->memoryPosition; }

static const ov_callbacks kOggMemoryCallbacks = {OggMemoryRead, OggMemorySeek, OggMemoryClose, OggMemoryTell};

// Opens a vorbisfile decoder over the image; null when it cannot.
static OggVorbis_File* OpenOggDecoder(SoundChannelRecord* r) {
  OggVorbis_File* vf = (OggVorbis_File*)calloc(1, sizeof(OggVorbis_File));
  if (!vf) return nullptr;
  r->memoryPosition = 0;
  if (ov_open_callbacks(r, vf, nullptr, 0, kOggMemoryCallbacks) != 0) {
    free(vf);
    return nullptr;
  }
  return vf;
}

static void CloseOggDecoder(SoundChannelRecord* r) {
  if (!r->decoder) return;
  ov_clear(r->decoder);
  free(r->decoder);
  r->decoder = nullptr;
}

// ------------------------------------------------------------ buffers

int CreateSoundBuffer(SoundChannelRecord* r, uint16_t channels, uint32_t rate, uint32_t average, uint16_t block,
                      uint16_t bits) {
  r->pcm.formatTag = 1;
  r->pcm.channels = channels;
  r->pcm.rate = rate;
  r->pcm.averageBytes = average;
  r->pcm.block = block;
  r->pcm.bits = bits;
  r->pcm.extra = 0;
  // One second rounded up to an even number of blocks: the halves are then
  // whole blocks and together cover every byte of the buffer (an odd
  // second would leave its last byte to whatever the device held).
  r->bufferSize = (uint32_t)((uint64_t)block * (rate + (uint64_t)(rate & 1)));
  r->bytesPerSecond = (int64_t)block * rate;
  if (r->spill) return -1060;
  if (!(r->spill = (uint8_t*)calloc(1, kSoundSpillSize))) return -1070;
  if (r->decode) return -1080;
  if (!(r->decode = (uint8_t*)calloc(1, r->bufferSize / 2 + kSoundSpillSize))) return -1090;
  if (!g_SoundDevice) return 0;
  if (g_SoundDevice->createBuffer(r) != 0) return -1120;
  return 0;
}

void ReleaseSoundBuffer(SoundChannelRecord* r) {
  if (g_SoundDevice && r->buffer) g_SoundDevice->releaseBuffer(r);
  r->buffer = nullptr;
  free(r->decode);
  free(r->spill);
  r->decode = r->spill = nullptr;
  r->spillLength = 0;
  r->startDue = 0;
  r->loopCleared = 0;
  CloseOggDecoder(r);
}

void ReleaseSoundChannel(SoundChannelRecord* r) {
  ReleaseSoundBuffer(r);
  free(r->image);
  r->image = nullptr;
  r->imageSize = 0;
  r->pcmData = nullptr;
  r->pcmSize = 0;
  r->startPoint = r->loopPoint = 0;
  // The kind describes the image just freed: a converted kind kept here
  // would make the next file reopen as raw PCM in the old format.
  r->sourceKind = kSourcePcmWave;
}

// ------------------------------------------------------------ opening

int OpenOggStream(SoundChannelRecord* r) {
  CloseOggDecoder(r);
  OggVorbis_File* vf = OpenOggDecoder(r);
  if (!vf) return -1030;
  int code = 0;
  vorbis_info* info = nullptr;
  if (!ov_seekable(vf)) code = -1040;
  else if (ov_streams(vf) != 1) code = -1045;
  else if (!(info = ov_info(vf, -1)) || info->channels < 1 || info->channels > 2 || info->rate <= 0 ||
           info->rate > 1000000)
    code = -1050;
  if (code != 0) {
    ov_clear(vf);
    free(vf);
    return code;
  }
  double total = ov_time_total(vf, -1) * 1000.0;
  r->totalMs = total > 0 ? (int64_t)total : 0;
  r->endPoint = (int32_t)(r->totalMs > INT32_MAX ? INT32_MAX : r->totalMs);
  r->sourceKind = kSourceOgg;
  uint16_t channels = (uint16_t)info->channels;
  uint32_t rate = (uint32_t)info->rate;
  if (g_SoundKeepOggDecoder) {
    r->decoder = vf;
  } else {
    ov_clear(vf);
    free(vf);
  }
  return CreateSoundBuffer(r, channels, rate, rate * channels * 2, (uint16_t)(2 * channels), 16);
}

int OpenWaveStream(SoundChannelRecord* r) {
  if (r->sourceKind == kSourceConvertedWave && r->pcm.block) {
    // A converted image is raw PCM in the stored format: it reopens as such.
    r->pcmData = r->image;
    r->pcmSize = r->imageSize;
  } else {
    int c = OpenWaveContainer(r);
    if (c < 0) return c;
    if (c == 1) {
      WaveChunks chunks;
      if (FindWaveChunks(r->image, r->imageSize, &chunks) != 0) return -10090;
      SoundPcmFormat f;
      if (ReadPcmFormat(chunks.fmt, chunks.fmtSize, &f) != 0) return -10090;
      r->pcm = f;
      r->pcmData = chunks.data;
      r->pcmSize = chunks.dataSize;
      r->sourceKind = kSourcePcmWave;
    }
  }
  SoundPcmFormat f = r->pcm;
  double perSecond = (double)f.block * f.rate;
  r->totalMs = perSecond > 0 ? (int64_t)((double)r->pcmSize / perSecond * 1000.0) : 0;
  r->endPoint = (int32_t)(r->totalMs > INT32_MAX ? INT32_MAX : r->totalMs);
  return CreateSoundBuffer(r, f.channels, f.rate, f.averageBytes, f.block, f.bits);
}

int OpenSoundStream(SoundChannelRecord* r) {
  if (g_SoundMode == 0) return 0;
  if (r->format == kSoundFormatOgg) return OpenOggStream(r);
  if (r->format == kSoundFormatWav) return OpenWaveStream(r);
  return -1030;
}

// ------------------------------------------------------------ seeking

static int64_t RoundDownToBlock(int64_t v, int64_t block) { return block > 0 ? v - v % block : v; }

// The part of a seek both kinds share: the target held below the end, a
// negative target turned into leading silence and the stream position set;
// returns max(t, 0).
static int64_t SeekCommon(SoundChannelRecord* r, int32_t* ms) {
  int64_t t = *ms;
  if (t >= r->totalMs) t = r->totalMs - 10;
  if (t < 0) {
    r->pendingSilence += -t * r->bytesPerSecond / 1000;
    r->pendingSilence = RoundDownToBlock(r->pendingSilence, r->pcm.block);
  }
  r->streamPosition = t * r->bytesPerSecond / 1000;
  *ms = (int32_t)t;
  return t < 0 ? 0 : t;
}

static int SeekOggDecoder(SoundChannelRecord* r, int32_t ms) {
  int64_t t = SeekCommon(r, &ms);
  if (ov_time_seek(r->decoder, (double)t / 1000.0) != 0) return -2020;
  r->pcmPosition = ov_pcm_tell(r->decoder);
  return 0;
}

static int SeekWaveData(SoundChannelRecord* r, int32_t ms) {
  int64_t t = SeekCommon(r, &ms);
  int64_t at = RoundDownToBlock(t * r->bytesPerSecond / 1000, r->pcm.block);
  if (at >= (int64_t)r->pcmSize) at = (int64_t)r->pcmSize - r->pcm.block;
  r->pcmPosition = at < 0 ? 0 : at;
  return 0;
}

int PlanSoundSeek(SoundChannelRecord* r, int32_t ms) {
  if (r->sourceKind != kSourceOgg) return SeekWaveData(r, ms);
  // What ov_time_seek would do: the sample of the time at the stream's rate
  // (one logical stream); the decode seeks there when its decoder stands
  // elsewhere.
  int64_t t = SeekCommon(r, &ms);
  r->pcmPosition = (int64_t)((double)t / 1000.0 * (double)r->pcm.rate);
  return 0;
}

int SeekSoundChannel(SoundChannelRecord* r, int32_t ms) {
  if (r->sourceKind != kSourceOgg) return SeekWaveData(r, ms);
  if (!r->decoder && !(r->decoder = OpenOggDecoder(r))) return -2010;
  SeekOggDecoder(r, ms);  // a failed seek here is not reported
  if (!g_SoundKeepOggDecoder) CloseOggDecoder(r);
  return 0;
}

// ------------------------------------------------------------ filling

// One read of the pass: bytes delivered, 0 at the end, or an Ogg error.
static long ReadStream(SoundChannelRecord* r, uint8_t* out, int64_t request) {
  if (r->sourceKind == kSourceOgg) {
    if (request < 32) return 0;
    int bitstream = 0;
    return ov_read(r->decoder, (char*)out, (int)request, 0, 2, 1, &bitstream);
  }
  if (request <= 0 || r->pcmPosition < 0 || r->pcmPosition >= (int64_t)r->pcmSize) return 0;
  int64_t left = (int64_t)r->pcmSize - r->pcmPosition;
  if (request > left) request = RoundDownToBlock(left, r->pcm.block);
  if (request <= 0) return 0;
  memcpy(out, r->pcmData + r->pcmPosition, (size_t)request);
  r->pcmPosition += request;
  return (long)request;
}

static void SettleLoopPoint(SoundChannelRecord* r) {
  if (r->loopCleared) r->loopPoint = 0;
  r->loopCleared = 0;
}

static int FillHalf(SoundChannelRecord* r) {
  if (!r->decode || !r->spill || r->bytesPerSecond <= 0) return -3030;
  const int64_t half = r->bufferSize / 2;
  const int64_t block = r->pcm.block ? r->pcm.block : 1;
  uint8_t* d = r->decode;
  int64_t p = r->spillLength;
  memcpy(d, r->spill, r->spillLength);
  int64_t n = 0;
  int emptyPasses = 0, holes = 0, code = 0;
  while (p < half) {
    if (r->pendingSilence > 0) {
      int64_t k = r->pendingSilence < half - p ? r->pendingSilence : half - p;
      memset(d + p, 0, (size_t)k);
      r->pendingSilence -= k;
      p += k;
      n += k;
      continue;
    }
    int64_t end = (int64_t)r->endPoint * r->bytesPerSecond / 1000;
    int64_t pos = r->streamPosition + n;
    int64_t request = 4096;
    if (pos + 4096 >= end) request = RoundDownToBlock(end - pos, block);
    long got = ReadStream(r, d + p, request);
    if (got == OV_HOLE && ++holes < 64) continue;  // a gap in the data: the decode goes on after it
    if (got < 0) {
      // A broken stream: the rest of this half is silence and the caller
      // releases the channel.
      memset(d + p, 0, (size_t)(half - p));
      p = half;
      code = got == OV_HOLE ? -90001 : got == OV_EBADLINK ? -90002 : (int)got;
      break;
    }
    if (got > 0) {
      p += got;
      n += got;
      holes = 0;
      emptyPasses = 0;
      continue;
    }
    // The end of a pass.
    if (r->loopCount == 1) {
      memset(d + p, 0, (size_t)(half - p));
      p = half;
      break;
    }
    // A pass that delivered nothing twice (end point 0, a loop too short to
    // read) would spin here for ever: the rest of the half is silence.
    if (n == 0 && ++emptyPasses >= 2) {
      memset(d + p, 0, (size_t)(half - p));
      p = half;
      break;
    }
    if (r->loopCount > 0) r->loopCount--;
    // The loop point itself is read by the info command: a clearing is only
    // noted here and made by the hand-over, under the lock.
    int32_t loop = r->loopCleared ? 0 : r->loopPoint;
    r->pendingEnd = r->endPoint;
    r->pendingLoop = loop;
    if (loop >= r->endPoint) {
      loop = 0;
      r->loopCleared = 1;
    }
    if (r->sourceKind == kSourceOgg) {
      if (SeekOggDecoder(r, loop) != 0) {
        memset(d + p, 0, (size_t)(half - p));
        p = half;
        code = -2020;
        break;
      }
    } else {
      SeekWaveData(r, loop);
    }
    n = 0;
  }
  r->streamPosition += n;
  if (r->sourceKind == kSourceOgg && r->decoder) r->pcmPosition = ov_pcm_tell(r->decoder);
  int64_t spill = p - half;
  r->spillLength = spill > 0 ? (uint32_t)spill : 0;
  if (spill > 0) memcpy(r->spill, d + half, (size_t)spill);
  return code;
}

int FillSoundHalf(SoundChannelRecord* r) {
  int code = FillHalf(r);
  SettleLoopPoint(r);
  return code;
}

int DecodeSoundHalf(SoundChannelRecord* r) {
  if (r->sourceKind == kSourceOgg) {
    if (!r->decoder && !(r->decoder = OpenOggDecoder(r))) return -3010;
    if (ov_pcm_tell(r->decoder) != r->pcmPosition && ov_pcm_seek(r->decoder, r->pcmPosition) != 0) {
      CloseOggDecoder(r);
      return -3020;
    }
  }
  int code = FillHalf(r);
  if (r->sourceKind == kSourceOgg && (!g_SoundKeepOggDecoder || code != 0)) CloseOggDecoder(r);
  return code;
}

int HandOverSoundHalf(SoundChannelRecord* r) {
  SettleLoopPoint(r);
  if (!r->buffer || !g_SoundDevice || !r->decode) return 0;
  int w = g_SoundDevice->write(r, r->writeOffset, r->decode, r->bufferSize / 2);
  return w == 0 ? 0 : w < 0 ? w : -3030;
}

int RefillSoundChannel(SoundChannelRecord* r) {
  int code = DecodeSoundHalf(r);
  int w = HandOverSoundHalf(r);
  return code != 0 ? code : w;
}
