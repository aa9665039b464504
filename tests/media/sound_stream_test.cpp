// Sound streams over byte buffers: the halves a channel's buffer receives
// from a 16-bit mono ramp WAV (sample i = i) and from Ogg Vorbis, the WAV
// container checks and the Ogg memory callbacks.
#include <gtest/gtest.h>
#include <algorithm>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>
#include "fake_sound_device.h"
#include "tools/sound_fixtures/sound_fixtures.h"

namespace {

// A record holding the image, opened as a stream (fake device, sound on).
struct Stream {
  SoundChannelRecord r{};
  int open = 0;
  Stream(const std::vector<uint8_t>& image, uint8_t format) {
    g_SoundDevice = &kFakeSoundDevice;
    g_SoundMode = 1;
    r.format = format;
    r.image = (uint8_t*)malloc(image.size() ? image.size() : 1);
    if (!image.empty()) memcpy(r.image, image.data(), image.size());
    r.imageSize = (uint32_t)image.size();
    open = OpenSoundStream(&r);
  }
  ~Stream() { ReleaseSoundChannel(&r); }
  // Seeks to ms and fills n halves in turn, as the refill walk does.
  std::vector<uint8_t> Halves(int32_t startMs, int n) {
    EXPECT_EQ(SeekSoundChannel(&r, startMs), 0);
    std::vector<uint8_t> out;
    uint32_t half = r.bufferSize / 2;
    for (int i = 0; i < n; ++i) {
      r.writeOffset = (i & 1) ? half : 0;
      EXPECT_EQ(RefillSoundChannel(&r), 0);
      out.insert(out.end(), r.decode, r.decode + half);
      const auto& b = FakeDevice::Of(&r)->bytes;
      EXPECT_EQ(0, memcmp(b.data() + r.writeOffset, r.decode, half)) << "the half reached the buffer";
    }
    return out;
  }
};

// 16-bit mono samples from[0..count) of the ramp.
std::vector<uint8_t> Ramp(int from, int count) {
  std::vector<int16_t> s(count);
  for (int i = 0; i < count; ++i) s[i] = (int16_t)(from + i);
  return Samples16(s);
}
std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> o;
  for (auto& p : parts) o.insert(o.end(), p.begin(), p.end());
  return o;
}

// Two seconds of ramp at 8000 Hz: 16000 bytes a second, halves of 4000 samples.
std::vector<uint8_t> RampWave(uint32_t samples = 16000) { return MakeWave(WaveRecipe{}, RampSamples(samples)); }

}  // namespace

TEST(SoundStreamWave, OpensPcmWithLengthAndBuffer) {
  Stream s(RampWave(), kSoundFormatWav);
  ASSERT_EQ(s.open, 0);
  EXPECT_EQ(s.r.sourceKind, kSourcePcmWave);
  EXPECT_EQ(s.r.totalMs, 2000);
  EXPECT_EQ(s.r.endPoint, 2000);
  EXPECT_EQ(s.r.bytesPerSecond, 16000);
  EXPECT_EQ(s.r.bufferSize, 16000u);
  ASSERT_NE(s.r.buffer, nullptr);
}

// Two refills write every byte of the buffer with the sound in order, for
// rates whose second is an odd number of blocks too (the buffer is then a
// block longer than a second, so each half is whole blocks).
TEST(SoundStreamWave, TwoRefillsWriteEveryByteOfTheBuffer) {
  struct Row {
    uint16_t channels, bits;
    uint32_t rate;
  };
  const Row rows[] = {{1, 8, 11025}, {2, 16, 11025}, {1, 16, 11025}, {2, 8, 22051}, {1, 8, 8000}, {2, 16, 44100}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.channels << " x " << row.bits << " bits at " << row.rate);
    WaveRecipe shape;
    shape.channels = row.channels;
    shape.bits = row.bits;
    shape.rate = row.rate;
    uint32_t block = row.channels * row.bits / 8;
    std::vector<uint8_t> data(block * row.rate * 3);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7 % 200);  // never the device's 0xEE
    Stream s(MakeWave(shape, data), kSoundFormatWav);
    ASSERT_EQ(s.open, 0);
    EXPECT_EQ(s.r.bytesPerSecond, (int64_t)block * row.rate);
    EXPECT_EQ(s.r.bufferSize % (2 * block), 0u);
    EXPECT_GE(s.r.bufferSize, block * row.rate);
    EXPECT_LE(s.r.bufferSize, block * (row.rate + 1));
    s.Halves(0, 2);
    const std::vector<uint8_t>& written = FakeDevice::Of(&s.r)->bytes;
    ASSERT_EQ(written.size(), s.r.bufferSize);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), data.begin())) << "the buffer holds the sound's first bytes";
  }
}

TEST(SoundStreamWave, NegativeStartGivesLeadingSilence) {
  Stream s(RampWave(), kSoundFormatWav);
  ASSERT_EQ(s.open, 0);
  s.r.loopCount = 1;
  EXPECT_EQ(s.Halves(-500, 2), Cat({Zeros(8000), Ramp(0, 4000)}));
  // A quarter second: half a half of zeros, then the ramp from 0.
  Stream q(RampWave(), kSoundFormatWav);
  q.r.loopCount = 1;
  EXPECT_EQ(q.Halves(-250, 1), Cat({Zeros(4000), Ramp(0, 2000)}));
}

TEST(SoundStreamWave, EndlessLoopJumpsInsideOneHalf) {
  Stream s(RampWave(), kSoundFormatWav);
  ASSERT_EQ(s.open, 0);
  s.r.loopCount = 0;
  s.r.endPoint = 900;   // sample 7200
  s.r.loopPoint = 250;  // sample 2000
  EXPECT_EQ(s.Halves(0, 3), Cat({Ramp(0, 7200), Ramp(2000, 4800)}));
  // The pass that ended set the pending points the position tracking uses.
  EXPECT_EQ(s.r.pendingEnd, 900);
  EXPECT_EQ(s.r.pendingLoop, 250);
}

TEST(SoundStreamWave, PlayOnceGivesZerosAfterTheEnd) {
  Stream s(RampWave(), kSoundFormatWav);
  s.r.loopCount = 1;
  s.r.endPoint = 900;
  EXPECT_EQ(s.Halves(0, 3), Cat({Ramp(0, 7200), Zeros(1600), Zeros(8000)}));
}

TEST(SoundStreamWave, PlayTwiceThenZeros) {
  Stream s(RampWave(8000), kSoundFormatWav);  // one second
  s.r.loopCount = 2;
  s.r.loopPoint = 500;
  EXPECT_EQ(s.Halves(0, 4), Cat({Ramp(0, 8000), Ramp(4000, 4000), Zeros(8000)}));
}

TEST(SoundStreamWave, PassesThatDeliverNothingEndInSilence) {
  // End point 0: every pass is empty; the fill must end, not spin.
  Stream s(RampWave(), kSoundFormatWav);
  s.r.endPoint = 0;
  EXPECT_EQ(s.Halves(0, 2), Zeros(16000));
  // No data at all: length 0 and silence.
  Stream e(MakeWave(WaveRecipe{}, {}), kSoundFormatWav);
  ASSERT_EQ(e.open, 0);
  EXPECT_EQ(e.r.totalMs, 0);
  EXPECT_EQ(e.Halves(0, 2), Zeros(16000));
}

TEST(SoundStreamWave, SpillCarriesBytesBeyondAHalf) {
  // 8-bit stereo at 1000 Hz: a half is 1000 bytes, requests of 4096 overrun it.
  WaveRecipe shape;
  shape.channels = 2;
  shape.bits = 8;
  shape.rate = 1000;
  std::vector<uint8_t> data(6000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7);
  Stream s(MakeWave(shape, data), kSoundFormatWav);
  ASSERT_EQ(s.open, 0);
  s.r.loopCount = 1;
  std::vector<uint8_t> got = s.Halves(0, 5);
  std::vector<uint8_t> want(data.begin(), data.begin() + 5000);
  EXPECT_EQ(got, want);
}

TEST(SoundStreamWave, HeaderValuesAreNotTrusted) {
  // A data chunk that claims more than the file holds plays what is there.
  WaveRecipe big;
  big.declaredDataSize = 1 << 30;
  Stream s(MakeWave(big, RampSamples(4000)), kSoundFormatWav);
  ASSERT_EQ(s.open, 0);
  EXPECT_EQ(s.r.pcmSize, 8000u);
  s.r.loopCount = 1;
  EXPECT_EQ(s.Halves(0, 2), Cat({Ramp(0, 4000), Zeros(8000)}));
  // An odd chunk before "data" is stepped over by its padded size.
  WaveRecipe list;
  list.extraChunkBeforeData = true;
  Stream l(MakeWave(list, RampSamples(100)), kSoundFormatWav);
  ASSERT_EQ(l.open, 0);
  EXPECT_EQ(l.r.pcmSize, 200u);
}

TEST(SoundStreamWave, ErrorCodes) {
  struct Row { const char* what; std::vector<uint8_t> image; int code; };
  auto with = [](auto change) {
    WaveRecipe s;
    change(s);
    return MakeWave(s, RampSamples(100));
  };
  std::vector<uint8_t> notWave = RampWave(100);
  memcpy(notWave.data() + 8, "AVI ", 4);
  std::vector<uint8_t> noFmt = RampWave(100);
  memcpy(noFmt.data() + 12, "junk", 4);
  std::vector<uint8_t> noData = RampWave(100);
  memcpy(noData.data() + 36, "dat_", 4);
  const Row rows[] = {
      {"not RIFF", std::vector<uint8_t>(64, 'x'), -10040},
      {"empty", {}, -10040},
      {"not WAVE", notWave, -10050},
      {"no fmt", noFmt, -10060},
      {"no data", noData, -10080},
      {"fmt of 12 bytes", with([](WaveRecipe& s) { s.fmtBodySize = 12; }), -10090},
      {"block 0", with([](WaveRecipe& s) { s.block = 0xFFFF; }), -10090},
      {"three channels", with([](WaveRecipe& s) { s.channels = 3; }), -10090},
      {"12 bits", with([](WaveRecipe& s) { s.bits = 12; }), -10090},
      {"rate 0", with([](WaveRecipe& s) { s.rate = 0; }), -10090},
#ifndef _WIN32
      // The native build converts nothing.
      {"IMA-ADPCM", MakeImaAdpcmWave(std::vector<int16_t>(1010), 8000), -10200},
#endif
  };
  for (const Row& r : rows) {
    Stream s(r.image, kSoundFormatWav);
    EXPECT_EQ(s.open, r.code) << r.what;
    EXPECT_EQ(s.r.buffer, nullptr) << r.what;
  }
}

// The header walk the program runs, over images laid out chunk by chunk:
// "fmt " must come before "data", both inside the RIFF chunk as its size
// gives it, odd chunks padded to even; the image may end anywhere.
TEST(SoundStreamWave, HeaderWalkFollowsChunkOrderAndTheRiffSize) {
  struct Chunk {
    const char* id;
    std::vector<uint8_t> body;
    bool pad = true;  // the pad byte after an odd body
  };
  // 16-bit mono PCM at 8000 Hz.
  const std::vector<uint8_t> fmt = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
  const std::vector<uint8_t> pcm = Ramp(0, 50);  // 100 bytes
  auto image = [](std::vector<Chunk> chunks, int64_t riffSizeChange = 0, size_t keep = SIZE_MAX) {
    std::vector<uint8_t> o = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Chunk& c : chunks) {
      o.insert(o.end(), c.id, c.id + 4);
      uint32_t n = (uint32_t)c.body.size();
      for (int k = 0; k < 4; ++k) o.push_back((uint8_t)(n >> (8 * k)));
      o.insert(o.end(), c.body.begin(), c.body.end());
      if ((n & 1) && c.pad) o.push_back(0);
    }
    uint32_t riff = (uint32_t)(o.size() - 8 + riffSizeChange);
    for (int k = 0; k < 4; ++k) o[4 + k] = (uint8_t)(riff >> (8 * k));
    if (keep < o.size()) o.resize(keep);
    return o;
  };
  const std::vector<uint8_t> odd = {'a', 'b', 'c'};
  // Where the data body starts in the plain layout: 12 + 8 + 16 + 8.
  const size_t plain = 44;
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    int code;
    size_t dataAt;  // offset of the data body when it opens
    uint32_t dataSize;
    size_t fmtAt = 20;
  };
  const Row rows[] = {
      {"fmt then data", image({{"fmt ", fmt}, {"data", pcm}}), 0, plain, 100},
      {"data before fmt", image({{"data", pcm}, {"fmt ", fmt}}), -10080, 0, 0},
      {"data before fmt and after it", image({{"data", odd}, {"fmt ", fmt}, {"data", pcm}}), 0, 0, 0, 32},
      {"an odd chunk between, padded", image({{"fmt ", fmt}, {"LIST", odd}, {"data", pcm}}), 0, plain + 12, 100},
      {"an odd chunk between, pad missing", image({{"fmt ", fmt}, {"LIST", odd, false}, {"data", pcm}}), -10080, 0, 0},
      {"an odd data chunk last, pad missing", image({{"fmt ", fmt}, {"data", odd, false}}), 0, plain, 3},
      {"RIFF size long", image({{"fmt ", fmt}, {"data", pcm}}, 0x7FFF0000), 0, plain, 100},
      {"RIFF size short, data header still inside", image({{"fmt ", fmt}, {"data", pcm}}, -104), 0, plain, 100},
      {"RIFF size ends before data", image({{"fmt ", fmt}, {"data", pcm}}, -108), -10080, 0, 0},
      {"RIFF size ends before fmt", image({{"fmt ", fmt}, {"data", pcm}}, -132), -10060, 0, 0},
      {"RIFF size 0", image({{"fmt ", fmt}, {"data", pcm}}, -136), -10060, 0, 0},
      {"cut inside the data body", image({{"fmt ", fmt}, {"data", pcm}}, 0, plain + 60), 0, plain, 60},
      {"cut at the data body", image({{"fmt ", fmt}, {"data", pcm}}, 0, plain), 0, plain, 0},
      {"cut inside the data header", image({{"fmt ", fmt}, {"data", pcm}}, 0, plain - 4), -10080, 0, 0},
      {"cut inside the fmt body", image({{"fmt ", fmt}, {"data", pcm}}, 0, 30), -10080, 0, 0},
      {"cut inside the fmt header", image({{"fmt ", fmt}, {"data", pcm}}, 0, 16), -10060, 0, 0},
      {"cut inside the form", image({{"fmt ", fmt}, {"data", pcm}}, 0, 10), -10050, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Stream s(row.bytes, kSoundFormatWav);
    EXPECT_EQ(s.open, row.code);
    if (row.code != 0 || s.open != 0) continue;
    if (row.dataAt) {
      EXPECT_EQ(s.r.pcmData - s.r.image, (ptrdiff_t)row.dataAt);
      EXPECT_EQ(s.r.pcmSize, row.dataSize);
    }
    WaveHeader header;
    ASSERT_EQ(WalkWaveHeader(row.bytes.data(), row.bytes.size(), &header), 0);
    EXPECT_EQ(header.formatTag, 1);
    EXPECT_EQ(header.fmt - row.bytes.data(), (ptrdiff_t)row.fmtAt);
    EXPECT_EQ(header.fmtSize, 16u);
  }
}

// The format a converter is handed declares no more extra bytes than the
// "fmt " body holds after its 18 bytes.
TEST(SoundStreamWave, ConversionFormatExtraIsBoundedByTheBody) {
  struct Row {
    uint32_t bodySize;
    uint16_t declared;
    uint16_t kept;
  };
  const Row rows[] = {{20, 0xFFFF, 2}, {20, 2, 2}, {20, 1, 1}, {50, 32, 32}, {50, 33, 32},
                      {18, 0xFFFF, 0}, {18, 0, 0}, {17, 0x0102, 0}, {16, 0, 0}, {14, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.bodySize << " bytes declaring " << row.declared);
    std::vector<uint8_t> fmt(std::max<uint32_t>(row.bodySize, 18), 0x5A);
    fmt[0] = 0x11;  // IMA ADPCM
    fmt[1] = 0;
    if (row.bodySize >= 17) fmt[16] = (uint8_t)row.declared;
    if (row.bodySize >= 18) fmt[17] = (uint8_t)(row.declared >> 8);
    for (uint32_t i = row.bodySize; i < fmt.size(); ++i) fmt[i] = 0;  // the zero padding
    uint32_t reads = BoundConversionFormat(fmt.data(), row.bodySize);
    EXPECT_EQ(fmt[16] | fmt[17] << 8, row.kept);
    EXPECT_EQ(reads, 18u + row.kept);
    EXPECT_LE(reads, fmt.size());
  }
}

TEST(SoundStreamWave, ConvertedImageReopensAsPcm) {
  // After a pause a converted WAV holds raw PCM in the stored format.
  SoundChannelRecord r{};
  g_SoundDevice = &kFakeSoundDevice;
  g_SoundMode = 1;
  std::vector<uint8_t> pcm = RampSamples(8000);
  r.format = kSoundFormatWav;
  r.sourceKind = kSourceConvertedWave;
  r.pcm = SoundPcmFormat{1, 1, 8000, 16000, 2, 16, 0};
  r.image = (uint8_t*)malloc(pcm.size());
  memcpy(r.image, pcm.data(), pcm.size());
  r.imageSize = (uint32_t)pcm.size();
  EXPECT_EQ(OpenSoundStream(&r), 0);
  EXPECT_EQ(r.totalMs, 1000);
  EXPECT_EQ(r.pcmData, r.image);
  EXPECT_EQ(SeekSoundChannel(&r, 250), 0);
  r.loopCount = 1;
  EXPECT_EQ(FillSoundHalf(&r), 0);
  EXPECT_EQ(std::vector<uint8_t>(r.decode, r.decode + 8000), Ramp(2000, 4000));
  ReleaseSoundChannel(&r);
  g_SoundDevice = nullptr;
  g_SoundMode = 0;
}

// ------------------------------------------------------------ Ogg

namespace {

std::vector<uint8_t> StraightDecode(const std::vector<uint8_t>& ogg) {
  SoundChannelRecord r{};
  r.image = (uint8_t*)ogg.data();
  r.imageSize = (uint32_t)ogg.size();
  OggVorbis_File vf;
  ov_callbacks cb = {OggMemoryRead, OggMemorySeek, OggMemoryClose, OggMemoryTell};
  std::vector<uint8_t> out;
  if (ov_open_callbacks(&r, &vf, nullptr, 0, cb) != 0) return out;
  char buf[4096];
  int bs = 0;
  long n;
  while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &bs)) != 0)
    if (n > 0) out.insert(out.end(), buf, buf + n);  // a hole is stepped over
  ov_clear(&vf);
  return out;
}

const std::vector<uint8_t>& ToneOgg() {
  static const std::vector<uint8_t> ogg = MakeOgg(ToneSamples(2, 44100, 2.0, 440), 2, 44100);
  return ogg;
}

}  // namespace

class SoundStreamOgg : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { g_SoundKeepOggDecoder = (uint8_t)GetParam(); }
  void TearDown() override { g_SoundKeepOggDecoder = 1; }
};

TEST_P(SoundStreamOgg, HalvesEqualOneStraightDecode) {
  const std::vector<uint8_t> straight = StraightDecode(ToneOgg());
  ASSERT_EQ(straight.size(), 352800u);
  Stream s(ToneOgg(), kSoundFormatOgg);
  ASSERT_EQ(s.open, 0);
  EXPECT_EQ(s.r.sourceKind, kSourceOgg);
  EXPECT_EQ(s.r.totalMs, 2000);
  EXPECT_EQ(s.r.bufferSize, 176400u);
  s.r.loopCount = 1;
  std::vector<uint8_t> got = s.Halves(0, 6);  // 3 s: the sound, then zeros
  ASSERT_EQ(got.size(), 6u * 88200);
  EXPECT_TRUE(std::equal(straight.begin(), straight.end(), got.begin())) << "a sample lost or doubled at a seam";
  for (size_t i = straight.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
}

TEST_P(SoundStreamOgg, LoopContinuesWithTheLoopPointsSamples) {
  const std::vector<uint8_t> straight = StraightDecode(ToneOgg());
  Stream s(ToneOgg(), kSoundFormatOgg);
  ASSERT_EQ(s.open, 0);
  s.r.endPoint = 1000;  // byte 176400
  s.r.loopPoint = 250;  // byte 44100
  std::vector<uint8_t> got = s.Halves(0, 3);
  std::vector<uint8_t> want(straight.begin(), straight.begin() + 176400);
  want.insert(want.end(), straight.begin() + 44100, straight.begin() + 44100 + 88200);
  EXPECT_EQ(got, want);
}

TEST_P(SoundStreamOgg, NegativeStartThenTheSound) {
  const std::vector<uint8_t> straight = StraightDecode(ToneOgg());
  Stream s(ToneOgg(), kSoundFormatOgg);
  s.r.loopCount = 1;
  std::vector<uint8_t> got = s.Halves(-250, 2);
  std::vector<uint8_t> want = Zeros(44100);
  want.insert(want.end(), straight.begin(), straight.begin() + 176400 - 44100);
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Decoder, SoundStreamOgg, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "KeptOpen" : "Reopened"; });

TEST(SoundStreamOggErrors, RefusedImages) {
  std::vector<uint8_t> chained = MakeOgg(ToneSamples(1, 22050, 0.3, 300), 1, 22050, 1);
  std::vector<uint8_t> second = MakeOgg(ToneSamples(1, 22050, 0.3, 500), 1, 22050, 2);
  chained.insert(chained.end(), second.begin(), second.end());
  std::vector<uint8_t> cut = ToneOgg();
  cut.resize(200);
  struct Row { const char* what; std::vector<uint8_t> image; int code; };
  const Row rows[] = {{"two logical streams", chained, -1045},
                      {"not Ogg", RampWave(100), -1030},
                      {"headers cut", cut, -1030},
                      {"empty", {}, -1030}};
  for (const Row& r : rows) {
    Stream s(r.image, kSoundFormatOgg);
    EXPECT_EQ(s.open, r.code) << r.what;
    EXPECT_EQ(s.r.buffer, nullptr) << r.what;
  }
}

// A damaged page in the middle is a hole: the decode goes on after it, as
// vorbisfile's own reading does, and the channel keeps playing.
TEST(SoundStreamOggErrors, AHoleIsSteppedOver) {
  std::vector<uint8_t> damaged = MakeOgg(ToneSamples(2, 44100, 8.0, 440), 2, 44100, 99, 1.0f);
  std::vector<size_t> pages;
  for (size_t i = 0; i + 27 < damaged.size(); ++i)
    if (memcmp(&damaged[i], "OggS", 4) == 0) pages.push_back(i);
  ASSERT_GT(pages.size(), 10u);
  size_t at = pages[pages.size() / 2];
  damaged[at + 27 + damaged[at + 26] + 10] ^= 1;  // a body byte: the page's checksum fails
  const std::vector<uint8_t> straight = StraightDecode(damaged);
  ASSERT_GT(straight.size(), 88200u * 8);
  ASSERT_LT(straight.size(), 8u * 176400);
  Stream s(damaged, kSoundFormatOgg);
  ASSERT_EQ(s.open, 0);
  s.r.loopCount = 1;
  std::vector<uint8_t> got = s.Halves(0, 17);
  EXPECT_TRUE(std::equal(straight.begin(), straight.end(), got.begin()));
  for (size_t i = straight.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
}

TEST(SoundStreamOggErrors, MemoryCallbacksStayInsideTheImage) {
  uint8_t image[100];
  for (int i = 0; i < 100; ++i) image[i] = (uint8_t)i;
  SoundChannelRecord r{};
  r.image = image;
  r.imageSize = 100;
  struct Row { int64_t offset; int origin; int result; int64_t position; };
  const Row rows[] = {
      {10, SEEK_SET, 0, 10},  {-11, SEEK_CUR, -1, 10}, {-10, SEEK_CUR, 0, 0},  {100, SEEK_SET, 0, 100},
      {101, SEEK_SET, -1, 100}, {-1, SEEK_SET, -1, 100}, {-30, SEEK_END, 0, 70}, {1, SEEK_END, -1, 70},
      {INT64_MAX, SEEK_CUR, -1, 70}, {0, 7, -1, 70},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(OggMemorySeek(&r, row.offset, row.origin), row.result) << row.offset << " " << row.origin;
    EXPECT_EQ(OggMemoryTell(&r), row.position);
  }
  uint8_t out[64];
  EXPECT_EQ(OggMemoryRead(out, 1, 64, &r), 30u);
  EXPECT_EQ(out[0], 70);
  EXPECT_EQ(out[29], 99);
  EXPECT_EQ(OggMemoryRead(out, 1, 64, &r), 0u);
  EXPECT_EQ(OggMemoryClose(&r), 1);
}
