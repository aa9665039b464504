// Sound streams: a channel's whole file in memory played through a buffer
// of one second, refilled half by half. WAV data is located in the image
// (PCM) or converted once to PCM (other formats, Win32 audio compression);
// Ogg Vorbis is decoded with vorbisfile over the image. The fill arithmetic
// (start, loop and end points, loop counts, leading silence, the spill of
// bytes beyond a half) is plain code over byte buffers.
#pragma once
#include <cstddef>
#include <cstdint>
#include "media/sound_channel.h"

// ---- WAV chunks
struct WaveChunks {
  const uint8_t* fmt;
  uint32_t fmtSize;
  const uint8_t* data;
  uint32_t dataSize;  // clamped to the bytes present
};
// Finds the "fmt " and "data" bodies of a RIFF/WAVE image: chunks walked
// from offset 12, sizes rounded up to even, every read bounded by size.
// 0, or -10090 (not RIFF/WAVE, a chunk missing, a "fmt " body under 14).
int FindWaveChunks(const uint8_t* image, size_t size, WaveChunks* out);
// The container walk of the program and of the native build alike: the
// first chunk must be "RIFF" (-10040) of form "WAVE" (-10050); "fmt " is
// searched among the chunks inside the RIFF chunk (-10060), then "data"
// from the chunk after "fmt " on (-10080), so a "data" chunk before
// "fmt " is not found. A chunk is seen when its 8-byte header lies in the
// image and starts before the RIFF chunk's end (8 + its size); sizes are
// rounded up to even. 0 with both bodies, each clamped to the image.
struct WaveHeader {
  uint16_t formatTag;  // from the "fmt " body, zero-padded
  const uint8_t* fmt;
  uint32_t fmtSize;
  const uint8_t* data;
  uint32_t dataSize;
};
int WalkWaveHeader(const uint8_t* image, size_t size, WaveHeader* out);
// The format body of a WAV to be converted, as the converter reads it (a
// WAVEFORMATEX of 18 bytes and cbSize extra bytes after them): fmt holds
// max(bodySize, 18) bytes, the body zero-padded. Bounds its cbSize (bytes
// 16-17) by the body: 0 when the body ends before or at the field, else at
// most the bytes after it. Returns the bytes the converter may read,
// 18 + cbSize.
uint32_t BoundConversionFormat(uint8_t* fmt, uint32_t bodySize);
// Reads the PCM format of a "fmt " body; 0 when it is PCM that the buffer
// can play (1 or 2 channels, 8 or 16 bits, block = channels * bits / 8,
// a rate above 0), else -10090.
int ReadPcmFormat(const uint8_t* fmt, uint32_t fmtSize, SoundPcmFormat* out);

// Program side (multimedia files and the audio compression manager; the
// native build has no converter): opens the WAV image. 1 PCM (the caller
// locates its chunks), 0 converted (image replaced by the PCM, r->pcm,
// r->pcmData and r->pcmSize set, source kind 2), or a negative code.
int OpenWaveContainer(SoundChannelRecord* r);

// ---- Ogg memory callbacks over r->image (datasource = the record)
size_t OggMemoryRead(void* out, size_t size, size_t count, void* record);
int OggMemorySeek(void* record, int64_t offset, int origin);
int OggMemoryClose(void* record);
long OggMemoryTell(void* record);

// Keep the decoder open between refills (1, the default) or reopen and
// seek on every refill (0). Both deliver the same bytes.
extern uint8_t g_SoundKeepOggDecoder;

// ---- streams
int CreateSoundBuffer(SoundChannelRecord* r, uint16_t channels, uint32_t rate, uint32_t average, uint16_t block,
                      uint16_t bits);
int OpenSoundStream(SoundChannelRecord* r);
int OpenOggStream(SoundChannelRecord* r);
int OpenWaveStream(SoundChannelRecord* r);
int SeekSoundChannel(SoundChannelRecord* r, int32_t ms);
// The seek of a play or resume made under the lock: positions set as
// SeekSoundChannel sets them, the Ogg decoder itself moved to the new
// sample position by the next decode (outside the lock).
int PlanSoundSeek(SoundChannelRecord* r, int32_t ms);
// Fills the first half of r->decode (H bytes) from the stream.
int FillSoundHalf(SoundChannelRecord* r);
// The decode of one half into the channel's own decode buffer, without the
// engine lock: it touches only fields no other thread reads (positions,
// spill, loop state, the decoder). HandOverSoundHalf then, under the lock,
// settles the loop point and writes the half to the buffer at
// r->writeOffset.
int DecodeSoundHalf(SoundChannelRecord* r);
int HandOverSoundHalf(SoundChannelRecord* r);
// DecodeSoundHalf and HandOverSoundHalf in one (the lock held throughout).
int RefillSoundChannel(SoundChannelRecord* r);
// Stops and releases the buffer and frees decode, spill and image; clears
// the start and loop points.
void ReleaseSoundChannel(SoundChannelRecord* r);
// The same, keeping the image and the points (pause).
void ReleaseSoundBuffer(SoundChannelRecord* r);
