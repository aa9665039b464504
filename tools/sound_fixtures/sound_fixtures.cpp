/*
 * Builds complete WAV and Ogg Vorbis files in memory and returns them as byte vectors. Generators
 * make 16-bit samples (a ramp, sines, decaying notes), which then go through one of three
 * containers: MakeWave wraps ready bytes in a header that may contradict them, MakeImaAdpcmWave
 * compresses and wraps in one go, and MakeOgg drives libvorbis from headers to the last page. The
 * demo functions mix notes into a stereo buffer first and encode it at the end. Calls share only
 * constant tables, so the same arguments give the same samples, in whatever order the functions
 * are used.
 */
#include "tools/sound_fixtures/sound_fixtures.h"
#include <vorbis/vorbisenc.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Low byte first on any host, with bits above the sixteenth dropped: 0x1234 becomes 34 12.
static void Put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back((uint8_t)v);
  o.push_back((uint8_t)(v >> 8));
}
static void Put32(std::vector<uint8_t>& o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}
// Copies exactly four characters and no terminator, so id must have at least four.
static void PutId(std::vector<uint8_t>& o, const char* id) { o.insert(o.end(), id, id + 4); }

std::vector<uint8_t> MakeWave(const WaveRecipe& s, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> body;
  // A block of 0 is derived from the format: 2 channels of 8 bits give 2 bytes, and at 11025 Hz an
  // average of 22050 bytes a second. A recipe value other than 0 is written as it is, even if it
  // does not fit the format.
  uint16_t block = s.block ? s.block : (uint16_t)(s.channels * s.bits / 8);
  uint32_t average = s.averageBytes ? s.averageBytes : block * s.rate;
  std::vector<uint8_t> fmt;
  Put16(fmt, s.formatTag);
  Put16(fmt, s.channels);
  Put32(fmt, s.rate);
  Put32(fmt, average);
  Put16(fmt, block);
  Put16(fmt, s.bits);
  // The body is built to 18 bytes and then cut to the requested size: 16 drops this word, 14 drops
  // the bits field too.
  Put16(fmt, 0);
  fmt.resize(s.fmtBodySize, 0);
  PutId(body, "WAVE");
  PutId(body, "fmt ");
  Put32(body, (uint32_t)fmt.size());
  body.insert(body.end(), fmt.begin(), fmt.end());
  // RIFF chunks start at even offsets. The pad byte is not counted in the chunk's size.
  if (fmt.size() & 1) body.push_back(0);
  if (s.extraChunkBeforeData) {
    PutId(body, "LIST");
    // Declares 3 bytes but writes 4, the last being the pad. A reader that forgets the padding
    // looks for "data" one byte too early.
    Put32(body, 3);
    body.insert(body.end(), {'a', 'b', 'c', 0});
  }
  PutId(body, "data");
  // Only the declared size changes here; the data bytes are written in full either way, and the
  // RIFF size below counts what is really there.
  Put32(body, s.declaredDataSize < 0 ? (uint32_t)data.size() : (uint32_t)s.declaredDataSize);
  body.insert(body.end(), data.begin(), data.end());
  std::vector<uint8_t> out;
  PutId(out, "RIFF");
  Put32(out, (uint32_t)body.size());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> Samples16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> o;
  o.reserve(samples.size() * 2);
  for (int16_t v : samples) Put16(o, (uint16_t)v);
  return o;
}

std::vector<uint8_t> RampSamples(uint32_t count) {
  std::vector<int16_t> s(count);
  // Past 32767 the cast wraps: sample 32768 becomes -32768.
  for (uint32_t i = 0; i < count; ++i) s[i] = (int16_t)i;
  return Samples16(s);
}

// ------------------------------------------------------------ IMA-ADPCM

static const int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole code. Bit 8 is only the sign, so both halves are alike: small differences
// (0 to 3) shrink the step, larger ones grow it.
static const int kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Turns one sample into a 4-bit code and advances predictor and index exactly as a decoder will,
// so rounding errors do not pile up. From predictor 0 and index 0, sample 10 meets step 7: 10 >= 7
// sets 4 and leaves 3, 3 >= 3 sets 2 and leaves 0, and the last step of 1 does not fit. The code
// is 6, the predictor 10, the index 6.
static uint8_t ImaEncode(int sample, int* predictor, int* index) {
  int step = kImaSteps[*index];
  int diff = sample - *predictor;
  uint8_t code = 0;
  if (diff < 0) {
    code = 8;
    diff = -diff;
  }
  int delta = step >> 3;
  if (diff >= step) { code |= 4; diff -= step; delta += step; }
  step >>= 1;
  if (diff >= step) { code |= 2; diff -= step; delta += step; }
  step >>= 1;
  if (diff >= step) { code |= 1; delta += step; }
  *predictor += (code & 8) ? -delta : delta;
  // The decoder applies the same limits. The index must also stay within the 89 entries of
  // kImaSteps.
  if (*predictor > 32767) *predictor = 32767;
  if (*predictor < -32768) *predictor = -32768;
  *index += kImaIndex[code];
  if (*index < 0) *index = 0;
  if (*index > 88) *index = 88;
  return code;
}

std::vector<uint8_t> MakeImaAdpcmWave(const std::vector<int16_t>& samples, uint32_t rate) {
  const uint16_t block = 256;
  // Four header bytes leave 252 bytes of two codes each, 504 samples, and the header itself
  // carries one more.
  const uint32_t perBlock = (block - 4) * 2 + 1;  // 505
  std::vector<uint8_t> data;
  int index = 0;
  for (size_t at = 0; at < samples.size(); at += perBlock) {
    // Each block restarts from an exact sample, so it can be decoded by itself; the step index
    // carries on from the block before and is stored beside it.
    int predictor = samples[at];
    Put16(data, (uint16_t)(int16_t)predictor);
    data.push_back((uint8_t)index);
    data.push_back(0);
    for (uint32_t k = 1; k < perBlock; k += 2) {
      // The last block is filled up with zero samples. 800 samples make two blocks, room for 1010,
      // and the "fact" chunk gives the true 800.
      int a = at + k < samples.size() ? samples[at + k] : 0;
      int b = at + k + 1 < samples.size() ? samples[at + k + 1] : 0;
      uint8_t lo = ImaEncode(a, &predictor, &index);
      uint8_t hi = ImaEncode(b, &predictor, &index);
      // The earlier sample goes into the low four bits.
      data.push_back((uint8_t)(lo | hi << 4));
    }
  }
  std::vector<uint8_t> fmt;
  Put16(fmt, 0x11);
  Put16(fmt, 1);
  Put32(fmt, rate);
  // The product is taken in 64 bits, as rate * 256 can pass 32. A rate of 8000 gives 4055.
  Put32(fmt, (uint32_t)((uint64_t)rate * block / perBlock));
  Put16(fmt, block);
  Put16(fmt, 4);
  Put16(fmt, 2);
  Put16(fmt, (uint16_t)perBlock);
  std::vector<uint8_t> body;
  PutId(body, "WAVE");
  PutId(body, "fmt ");
  Put32(body, (uint32_t)fmt.size());
  body.insert(body.end(), fmt.begin(), fmt.end());
  PutId(body, "fact");
  Put32(body, 4);
  Put32(body, (uint32_t)samples.size());
  PutId(body, "data");
  Put32(body, (uint32_t)data.size());
  body.insert(body.end(), data.begin(), data.end());
  std::vector<uint8_t> out;
  PutId(out, "RIFF");
  Put32(out, (uint32_t)body.size());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// ------------------------------------------------------------ Ogg Vorbis

static void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

// Incomplete frames at the end of pcm are dropped, and channels must be at least 1 because it
// divides the sample count.
std::vector<uint8_t> MakeOgg(const std::vector<int16_t>& pcm, int channels, long rate, int serial, float quality) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  // Flushing ends the header pages here, so the first sound packet starts on a page of its own, as
  // Vorbis in Ogg requires.
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) AppendPage(out, page);
  size_t frames = pcm.size() / (size_t)channels, at = 0;
  bool eos = false;
  while (!eos) {
    size_t n = frames - at < 1024 ? frames - at : 1024;
    // Nothing left to send. A count of 0 tells libvorbis the sound is over, which lets it release
    // its last blocks and mark the final packet. Empty input comes here on the first round.
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, (int)n);
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buf[c][i] = pcm[(at + i) * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, (int)n);
      at += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &page)) {
          AppendPage(out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    // pageout holds back pages that are not full, so the rest is forced out. Setting eos
    // afterwards ends the loop even if no page carried the end mark.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &page)) {
        AppendPage(out, page);
        if (ogg_page_eos(&page)) eos = true;
      }
      eos = true;
    }
  }
  // vb and vd refer to structures set up before them, so the clearing runs backwards and vi goes
  // last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// Channel c sounds at (c + 1) * hz, so swapped or merged channels can be heard: 500 Hz in stereo
// gives 500 and 1000. The amplitude must stay within 32767 to fit the cast.
std::vector<int16_t> ToneSamples(int channels, long rate, double seconds, double hz, double amplitude) {
  size_t frames = (size_t)(rate * seconds);
  std::vector<int16_t> s(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[i * channels + c] = (int16_t)(amplitude * std::sin(2 * 3.14159265358979323846 * hz * (c + 1) * (double)i / rate));
  return s;
}

// One plucked note: a sine with its octave, falling off exponentially, added
// into a stereo buffer from frame `at`.
static void AddNote(std::vector<int16_t>& pcm, long rate, size_t at, double seconds, double hz, double amplitude,
                    double pan) {
  size_t frames = (size_t)(rate * seconds);
  // Stops at the end of the buffer, so a note started late is cut off and does not write past it.
  for (size_t i = 0; i < frames && (at + i) * 2 + 1 < pcm.size(); ++i) {
    double t = (double)i / rate;
    // A 10 ms rise from silence, which avoids a click at the start of the note.
    double attack = t < 0.01 ? t / 0.01 : 1.0;
    double v = amplitude * attack * std::exp(-3.0 * t) *
               (std::sin(2 * 3.14159265358979323846 * hz * t) + 0.3 * std::sin(4 * 3.14159265358979323846 * hz * t));
    for (int c = 0; c < 2; ++c) {
      // pan runs from 0 (left) to 1 (right). The factor 2 below makes 0.5 leave both sides at full
      // level; 0.6 gives 0.8 left and 1.2 right.
      double gain = c == 0 ? 1.0 - pan : pan;
      // Notes overlap, so the sum is made in int and limited before it is stored.
      int s = pcm[(at + i) * 2 + c] + (int)(v * gain * 2.0);
      pcm[(at + i) * 2 + c] = (int16_t)(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
    }
  }
}

std::vector<uint8_t> MakeDemoMusic() {
  // Eight bars of a pentatonic tune over a slow bass, 8 s, looping cleanly
  // (every note has died away at the end).
  const long rate = 44100;
  const double beat = 0.25;
  // Marks silence; it must stay outside the pitches used, -3 to 12.
  const int rest = 99;
  // Semitones above 523.25 Hz, so 12 is 1046.5 Hz. Steps are 0.25 s apart and notes last 0.9 s, so
  // neighbours ring together. The last one starts at 7 s and ends at 7.9 s, inside the 8 s buffer.
  static const int tune[32] = {0, 2, 4, 7, 9, 7, 4, 2, 4, 7, 9, 12, 9, 7, 4, rest,
                               2, 4, 7, 4, 2, 0, 2, rest, 4, 2, 0, -3, 0, rest, rest, rest};
  static const int bass[8] = {-12, -15, -17, -12, -10, -15, -17, -12};
  std::vector<int16_t> pcm((size_t)(rate * beat * 32) * 2, 0);
  for (int k = 0; k < 32; ++k) {
    if (tune[k] != rest)
      AddNote(pcm, rate, (size_t)(rate * beat * k), 0.9, 523.25 * std::pow(2.0, tune[k] / 12.0), 4200, 0.6);
  }
  for (int b = 0; b < 8; ++b)
    AddNote(pcm, rate, (size_t)(rate * beat * 4 * b), 0.95, 261.63 * std::pow(2.0, bass[b] / 12.0), 3600, 0.4);
  return MakeOgg(pcm, 2, rate);
}

std::vector<uint8_t> MakeDemoEffect() {
  // A two-tone chime.
  const long rate = 22050;
  std::vector<int16_t> stereo((size_t)(rate * 0.9) * 2, 0);
  AddNote(stereo, rate, 0, 0.9, 1318.5, 7000, 0.5);
  AddNote(stereo, rate, (size_t)(rate * 0.18), 0.7, 1046.5, 7000, 0.5);
  std::vector<int16_t> mono(stereo.size() / 2);
  // Both notes are panned to 0.5, which makes the two channels equal, so the left one alone is the
  // whole sound.
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = stereo[2 * i];
  WaveRecipe shape;
  shape.rate = rate;
  return MakeWave(shape, Samples16(mono));
}
