// The sound arithmetic: volume, pan and frequency as DirectSound takes
// them, the volume of a channel under groups, fades and the focus pause.
#include <gtest/gtest.h>
#include "fake_sound_device.h"

TEST(SoundArithmetic, VolumeAndPanInHundredthsOfDecibel) {
  struct Row { int32_t in, volume, pan; };
  const Row rows[] = {
      {0, -10000, -10000}, {1, -9632, -9632}, {128, -1204, -1204}, {256, 0, 0},
      {384, 0, 1204},      {512, 0, 10000},   {600, 0, 0},         {-5, -10000, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(SoundVolumeToHundredths(r.in), r.volume) << r.in;
    EXPECT_EQ(SoundPanToHundredths(r.in), r.pan) << r.in;
  }
}

TEST(SoundArithmetic, FrequencyAroundTheSoundsOwnRate) {
  struct Row { int32_t f; uint32_t rate, hz; };
  const Row rows[] = {
      {256, 44100, 44100}, {0, 44100, 22050}, {512, 44100, 66150}, {600, 44100, 44100},
      {-1, 44100, 44100},  {0, 11025, 5513},  {128, 11025, 8269},  {384, 22050, 27562},
  };
  for (const Row& r : rows) EXPECT_EQ(SoundFrequencyHz(r.f, r.rate), r.hz) << r.f << " " << r.rate;
}

TEST(SoundArithmetic, FadeRatesAndVolumes) {
  EXPECT_EQ(SoundFadeRate(256, 1000), 262);
  EXPECT_EQ(SoundFadeRate(-256, 1000), -262);
  EXPECT_EQ(SoundFadeRate(200, 0), 204800);  // time 0: an immediate jump
  EXPECT_EQ(SoundFadeVolume(0, 500, 262), 127);
  EXPECT_EQ(SoundFadeVolume(256, 500, -262), 129);
  // A long fade at a steep rate does not wrap past its target.
  EXPECT_GT(SoundFadeVolume(0, 100000, 262144), 256);
}

// (R, F, A, P) -> the action and the new P.
TEST(SoundArithmetic, FocusPauseTruthTable) {
  struct Row { uint8_t r, f, a, p; int action; uint8_t p2; };
  const Row rows[] = {
      // R = 0: inactive window or the engine's pause pauses; F pauses again every pass.
      {0, 0, 0, 0, 1, 1},  {0, 0, 0, 1, 0, 1},  {0, 0, 1, 0, 0, 0},  {0, 0, 1, 1, -1, 0},
      {0, 1, 0, 0, 1, 1},  {0, 1, 0, 1, 1, 1},  {0, 1, 1, 0, 1, 1},  {0, 1, 1, 1, 1, 1},
      // R = 1: only the engine's pause counts.
      {1, 0, 0, 0, 0, 0},  {1, 0, 0, 1, -1, 0}, {1, 0, 1, 0, 0, 0},  {1, 0, 1, 1, -1, 0},
      {1, 1, 0, 0, 1, 1},  {1, 1, 0, 1, 0, 1},  {1, 1, 1, 0, 1, 1},  {1, 1, 1, 1, 0, 1},
  };
  for (const Row& r : rows) {
    uint8_t p = r.p;
    EXPECT_EQ(FocusPauseStep(r.r, r.f, r.a, &p), r.action) << int(r.r) << int(r.f) << int(r.a) << int(r.p);
    EXPECT_EQ(p, r.p2) << int(r.r) << int(r.f) << int(r.a) << int(r.p);
  }
}

TEST(SoundArithmetic, EffectiveVolumeThroughGroups) {
  SoundFixture fx;
  ObjectNode* group = fx.Channel("S0/bgm", 1);
  ObjectNode* ch = fx.Channel("S0/bgm/a");
  SoundRecordOf(group)->volume = 128;
  SoundRecordOf(ch)->volume = 128;
  EXPECT_EQ(GetEffectiveVolume(ch), 64);
  SoundRecordOf(fx.S0())->volume = 128;
  EXPECT_EQ(GetEffectiveVolume(ch), 32);
  SoundRecordOf(group)->enabled = 0;  // a disabled group silences what is below it
  EXPECT_EQ(GetEffectiveVolume(ch), 0);
  EXPECT_EQ(IsSoundNodeEnabled(ch), 0);
  SoundRecordOf(group)->enabled = 1;
  SoundRecordOf(group)->paused = 1;
  EXPECT_EQ(IsSoundNodePaused(ch), 1);
  EXPECT_EQ(IsSoundNodePaused(fx.S0()), 0);
}
