// WAV formats other than PCM through the audio compression manager (Wine's
// IMA-ADPCM codec): converted once to PCM, which replaces the image, and
// reopened as PCM after a pause released the buffer.
#include <gtest/gtest.h>
#include <cstdlib>
#include "fake_sound_device.h"
#include "tools/sound_fixtures/sound_fixtures.h"

namespace {

struct Opened {
  SoundChannelRecord r{};
  int open = 0;
  explicit Opened(const std::vector<uint8_t>& image) {
    g_SoundDevice = &kFakeSoundDevice;
    g_SoundMode = 1;
    r.format = kSoundFormatWav;
    r.image = (uint8_t*)malloc(image.size());
    memcpy(r.image, image.data(), image.size());
    r.imageSize = (uint32_t)image.size();
    open = OpenSoundStream(&r);
  }
  ~Opened() { ReleaseSoundChannel(&r); }
};

}  // namespace

TEST(SoundWaveAcm, ImaAdpcmConvertsAndReopensAsPcmAfterAPause) {
  std::vector<int16_t> tone = ToneSamples(1, 22050, 1.0, 500);
  Opened s(MakeImaAdpcmWave(tone, 22050));
  ASSERT_EQ(s.open, 0);
  SoundChannelRecord& r = s.r;
  EXPECT_EQ(r.sourceKind, kSourceConvertedWave);
  EXPECT_EQ(r.pcm.formatTag, 1);
  EXPECT_EQ(r.pcm.channels, 1);
  EXPECT_EQ(r.pcm.bits, 16);
  EXPECT_EQ(r.pcm.rate, 22050u);
  EXPECT_NEAR((double)r.totalMs, 1000, 30);
  ASSERT_EQ(r.pcmData, r.image);
  // The PCM follows the tone within the codec's error.
  const int16_t* pcm = (const int16_t*)r.pcmData;
  size_t n = std::min<size_t>(r.pcmSize / 2, tone.size());
  double error = 0;
  for (size_t i = 0; i < n; ++i) error += std::abs(pcm[i] - tone[i]);
  EXPECT_LT(error / n, 600) << "mean error";
  std::vector<uint8_t> converted(r.image, r.image + r.imageSize);

  // A pause releases the buffer and keeps the image: the reopen reads it as PCM.
  ReleaseSoundBuffer(&r);
  ASSERT_EQ(OpenSoundStream(&r), 0);
  EXPECT_EQ(r.sourceKind, kSourceConvertedWave);
  EXPECT_EQ(std::vector<uint8_t>(r.image, r.image + r.imageSize), converted);
  ASSERT_EQ(SeekSoundChannel(&r, 500), 0);
  r.loopCount = 1;
  ASSERT_EQ(FillSoundHalf(&r), 0);
  EXPECT_EQ(0, memcmp(r.decode, converted.data() + 22050, 22050));
}

TEST(SoundWaveAcm, AFormatNoCodecKnowsIsRefused) {
  WaveRecipe shape;
  shape.formatTag = 0x7A7A;
  shape.bits = 4;
  shape.block = 256;
  shape.fmtBodySize = 18;
  Opened s(MakeWave(shape, std::vector<uint8_t>(1024, 0x11)));
  EXPECT_EQ(s.open, -10200);
  EXPECT_EQ(s.r.buffer, nullptr);
}

// The same record after a converted WAV was released: a plain 8 kHz WAV
// opens from its own header, not as raw PCM in the converted format.
TEST(SoundWaveAcm, APlainWaveAfterAConvertedOneOpensFromItsHeader) {
  Opened s(MakeImaAdpcmWave(ToneSamples(1, 22050, 1.0, 500), 22050));
  ASSERT_EQ(s.open, 0);
  ASSERT_EQ(s.r.sourceKind, kSourceConvertedWave);
  ReleaseSoundChannel(&s.r);
  std::vector<uint8_t> ramp = MakeWave(WaveRecipe{}, RampSamples(8000));
  s.r.image = (uint8_t*)malloc(ramp.size());
  memcpy(s.r.image, ramp.data(), ramp.size());
  s.r.imageSize = (uint32_t)ramp.size();
  ASSERT_EQ(OpenSoundStream(&s.r), 0);
  EXPECT_EQ(s.r.sourceKind, kSourcePcmWave);
  EXPECT_EQ(s.r.pcm.rate, 8000u);
  EXPECT_EQ(s.r.totalMs, 1000);
  EXPECT_EQ(s.r.pcmData, s.r.image + 44);
}

// A format body of 20 bytes declaring 0xFFFF extra bytes: the converter is
// handed the 2 the body holds, and the sound converts as the true one does.
TEST(SoundWaveAcm, ExtraBytesBeyondTheFormatBodyAreNotHandedOn) {
  std::vector<int16_t> tone = ToneSamples(1, 22050, 0.5, 500);
  std::vector<uint8_t> image = MakeImaAdpcmWave(tone, 22050);
  ASSERT_EQ(memcmp(image.data() + 12, "fmt ", 4), 0);
  ASSERT_EQ(image[16], 20);
  Opened plain(image);
  ASSERT_EQ(plain.open, 0);
  image[36] = image[37] = 0xFF;  // cbSize
  Opened declared(image);
  ASSERT_EQ(declared.open, 0);
  EXPECT_EQ(std::vector<uint8_t>(declared.r.image, declared.r.image + declared.r.imageSize),
            std::vector<uint8_t>(plain.r.image, plain.r.image + plain.r.imageSize));
}
