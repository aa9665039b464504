// Sound fixtures made at test time: WAV images (PCM with any header
// values, IMA-ADPCM) and Ogg Vorbis images encoded with libvorbisenc.
#pragma once
#include <cstdint>
#include <vector>

struct WaveRecipe {
  uint16_t formatTag = 1;
  uint16_t channels = 1;
  uint32_t rate = 8000;
  uint16_t bits = 16;
  uint16_t block = 0;          // 0: channels * bits / 8
  uint32_t averageBytes = 0;   // 0: block * rate
  int32_t declaredDataSize = -1;  // -1: the real size
  uint32_t fmtBodySize = 16;      // bytes of the "fmt " body written (14..18)
  bool extraChunkBeforeData = false;  // an odd-sized "LIST" chunk before "data"
};
// A RIFF/WAVE image around the given data bytes.
std::vector<uint8_t> MakeWave(const WaveRecipe& shape, const std::vector<uint8_t>& data);
// 16-bit samples, little-endian.
std::vector<uint8_t> Samples16(const std::vector<int16_t>& samples);
// Mono 16-bit ramp: sample i = (int16_t)i, count samples.
std::vector<uint8_t> RampSamples(uint32_t count);

// IMA-ADPCM WAV (format tag 0x11) of 16-bit mono samples at rate, 256-byte
// blocks (505 samples each).
std::vector<uint8_t> MakeImaAdpcmWave(const std::vector<int16_t>& samples, uint32_t rate);

// Ogg Vorbis of interleaved 16-bit samples (frames = samples / channels);
// serial numbers start at serial. Empty on failure.
std::vector<uint8_t> MakeOgg(const std::vector<int16_t>& interleaved, int channels, long rate, int serial = 1234,
                             float quality = 0.4f);
// A sine tone of the given length.
std::vector<int16_t> ToneSamples(int channels, long rate, double seconds, double hz, double amplitude = 12000);

// The sample game's music (an 8 s pentatonic tune over a bass, plucked
// notes, Ogg) and sound effect (a two-tone chime, WAV).
std::vector<uint8_t> MakeDemoMusic();
std::vector<uint8_t> MakeDemoEffect();
