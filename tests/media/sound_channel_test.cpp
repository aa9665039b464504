// Channels driven through the command ring as the sound thread runs them
// (fake buffers, a test clock): load, play with fades, fade-out, pause and
// resume, play-count limits, the keep-alive channel, the ring itself and
// the level readings.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include "core/engine_lock.h"
#include "core/error_report.h"
#include "fake_sound_device.h"
#include "report_recorder.h"
#include "media/sound_commands.h"
#include "tools/sound_fixtures/sound_fixtures.h"

namespace {

// One second of 16-bit mono ramp at 8000 Hz.
std::vector<uint8_t> RampWave() { return MakeWave(WaveRecipe{}, RampSamples(8000)); }

class SoundChannels : public ::testing::Test {
 protected:
  SoundFixture fx;
  ObjectNode* ch = nullptr;
  SoundChannelRecord* r = nullptr;
  void SetUp() override {
    fx.AddFile("se.wav", RampWave());
    ch = fx.Channel("S0/se");
    r = SoundRecordOf(ch);
    r->format = kSoundFormatWav;
  }
  void Load() {
    fx.Post(ch, kSoundCmdLoad, 0, "se.wav");
    fx.Pass();
    ASSERT_EQ(r->state, kSoundLoaded);
  }
  FakeBuffer* Buffer() { return FakeDevice::Of(r); }
};

}  // namespace

TEST_F(SoundChannels, LoadOpensTheStreamAndStopReleasesIt) {
  ASSERT_NO_FATAL_FAILURE(Load());
  EXPECT_EQ(r->totalMs, 1000);
  EXPECT_EQ(r->pan, 256);
  EXPECT_EQ(r->frequency, 256);
  ASSERT_NE(r->buffer, nullptr);
  EXPECT_EQ(FakeDevice::buffersAlive, 1);
  fx.Post(ch, kSoundCmdStop);
  fx.Pass();
  EXPECT_EQ(r->state, kSoundUnloaded);
  EXPECT_EQ(r->fileName[0], 0);
  EXPECT_EQ(r->image, nullptr);
  EXPECT_EQ(FakeDevice::buffersAlive, 0);
  // A file no source has leaves the channel unloaded.
  fx.Post(ch, kSoundCmdLoad, 0, "none.wav");
  fx.Pass();
  EXPECT_EQ(r->state, kSoundUnloaded);
  EXPECT_EQ(r->image, nullptr);
}

TEST_F(SoundChannels, FadeInRisesToTheTargetThenPlaying) {
  ASSERT_NO_FATAL_FAILURE(Load());
  fx.Post(ch, kSoundCmdFadeTarget, 200);
  fx.Post(ch, kSoundCmdPlay, 1000);
  fx.Pass();
  ASSERT_EQ(r->state, kSoundFadingIn);
  ASSERT_NE(r->buffer, nullptr);
  EXPECT_TRUE(Buffer()->playing);
  EXPECT_EQ(Buffer()->bytes[0], 0);  // the first half holds the ramp
  EXPECT_EQ(Buffer()->bytes[2], 1);
  int32_t last = -1;
  for (int i = 0; i < 12 && r->state == kSoundFadingIn; ++i) {
    fx.Advance(100);
    fx.Pass();
    EXPECT_GT(r->volume, last);
    last = r->volume;
    EXPECT_EQ(Buffer()->volume, SoundVolumeToHundredths(r->volume));
  }
  EXPECT_EQ(r->state, kSoundPlaying);
  EXPECT_EQ(r->volume, 200);
}

TEST_F(SoundChannels, PlayAgainWithoutFadeTimeJumps) {
  ASSERT_NO_FATAL_FAILURE(Load());
  fx.Post(ch, kSoundCmdPlay, 0);  // fade time 0: the target next pass
  fx.Pass();
  fx.Advance(20);
  fx.Pass();
  ASSERT_EQ(r->state, kSoundPlaying);
  EXPECT_EQ(r->volume, 256);
  // A second play without a fade time, playing and then while fading in.
  fx.Post(ch, kSoundCmdFadeTarget, 100);
  fx.Post(ch, kSoundCmdPlay, 0);
  fx.Pass();
  fx.Advance(20);
  fx.Pass();
  EXPECT_EQ(r->state, kSoundPlaying);
  EXPECT_EQ(r->volume, 100);
  fx.Post(ch, kSoundCmdFadeTarget, 50);
  fx.Post(ch, kSoundCmdPlay, 5000);
  fx.Pass();
  ASSERT_EQ(r->state, kSoundFadingIn);
  fx.Post(ch, kSoundCmdPlay, 0);
  fx.Pass();
  fx.Advance(20);
  fx.Pass();
  EXPECT_EQ(r->state, kSoundPlaying);
}

// A play while a fade in runs aims a new fade from the volume it stands
// at: it reaches the new target when the new fade time is over, also when
// the target given again is the same (a rate from the two targets is 0
// there, and the channel stayed fading for good).
TEST_F(SoundChannels, PlayWhileFadingInFadesFromTheVolumeNow) {
  struct Row {
    int32_t first, again, timeAgain;
  };
  const Row rows[] = {{200, 200, 1000}, {200, 250, 1000}, {100, 200, 600}, {200, 30, 1000}, {200, 200, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.first << " then " << row.again << " over " << row.timeAgain);
    ASSERT_NO_FATAL_FAILURE(Load());
    fx.Post(ch, kSoundCmdFadeTarget, row.first);
    fx.Post(ch, kSoundCmdPlay, 1000);
    fx.Pass();
    fx.Advance(300);
    fx.Pass();
    ASSERT_EQ(r->state, kSoundFadingIn);
    int32_t at = r->volume;
    EXPECT_NEAR(at, row.first * 3 / 10, 1);
    fx.Post(ch, kSoundCmdFadeTarget, row.again);
    fx.Post(ch, kSoundCmdPlay, row.timeAgain);
    fx.Pass();
    if (row.timeAgain > 0) {
      fx.Advance(row.timeAgain / 2);
      fx.Pass();
      EXPECT_NEAR(r->volume, (at + row.again) / 2, 3) << "half way";
      // The rate truncates toward zero: the target comes a little late.
      fx.Advance(row.timeAgain - row.timeAgain / 2 + row.timeAgain / 10 + 20);
    } else {
      fx.Advance(20);
    }
    fx.Pass();
    EXPECT_EQ(r->volume, row.again);
    EXPECT_EQ(r->state, kSoundPlaying);
    fx.Advance(10000);
    fx.Pass();
    EXPECT_EQ(r->volume, row.again);
    EXPECT_EQ(r->state, kSoundPlaying);
    fx.Post(ch, kSoundCmdStop);
    fx.Pass();
    ASSERT_EQ(r->state, kSoundUnloaded);
    fx.Post(ch, kSoundCmdVolume, 256);
    fx.Pass();
  }
}

// A channel that held a converted WAV (its image is PCM in the format the
// converter chose) plays the next plain WAV from its own header, whichever
// way the converted one ended.
TEST_F(SoundChannels, AWaveAfterAConvertedOneOpensFromItsOwnHeader) {
  enum End { kStop, kLoadAgain, kFadeOut };
  for (End end : {kStop, kLoadAgain, kFadeOut}) {
    SCOPED_TRACE(end);
    // What the converter leaves: 16-bit mono PCM at 22050 Hz as the image.
    std::vector<uint8_t> pcm = RampSamples(22050);
    r->image = (uint8_t*)malloc(pcm.size());
    memcpy(r->image, pcm.data(), pcm.size());
    r->imageSize = (uint32_t)pcm.size();
    r->sourceKind = kSourceConvertedWave;
    r->pcm = SoundPcmFormat{1, 1, 22050, 44100, 2, 16, 0};
    ASSERT_EQ(OpenSoundStream(r), 0);
    r->state = kSoundLoaded;
    if (end == kStop) {
      fx.Post(ch, kSoundCmdStop);
    } else if (end == kLoadAgain) {
      fx.Post(ch, kSoundCmdLoad, 0, "se.wav");
    } else {
      fx.Post(ch, kSoundCmdPlay, 0);
      fx.Post(ch, kSoundCmdFadeOut, 0);
    }
    fx.Pass();
    fx.Advance(20);
    fx.Pass();
    ASSERT_EQ(r->state, kSoundUnloaded);
    ASSERT_NO_FATAL_FAILURE(Load());  // one second of 16-bit mono ramp at 8000 Hz
    EXPECT_EQ(r->sourceKind, kSourcePcmWave);
    EXPECT_EQ(r->pcm.rate, 8000u);
    EXPECT_EQ(r->totalMs, 1000);
    EXPECT_EQ(r->pcmData, r->image + 44) << "the data, past the header";
    EXPECT_EQ(r->pcmSize, 16000u);
    fx.Post(ch, kSoundCmdStop);
    fx.Pass();
  }
}

TEST_F(SoundChannels, FadeOutEndsInRelease) {
  ASSERT_NO_FATAL_FAILURE(Load());
  fx.Post(ch, kSoundCmdPlay, 0);
  fx.Pass();
  fx.Advance(20);
  fx.Pass();
  fx.Post(ch, kSoundCmdFadeOut, 500);
  fx.Pass();
  ASSERT_EQ(r->state, kSoundFadingOut);
  fx.Advance(250);
  fx.Pass();
  EXPECT_NEAR(r->volume, 128, 2);
  fx.Advance(260);
  fx.Pass();
  EXPECT_EQ(r->state, kSoundUnloaded);
  EXPECT_EQ(r->volume, 256);
  EXPECT_EQ(r->buffer, nullptr);
  EXPECT_EQ(FakeDevice::buffersAlive, 0);
}

// A load carries its file as located when the command ran: a file of the
// same name that turns up afterwards in a source searched earlier (memory
// group 0 before group 1) is neither loaded nor, when a released channel
// plays again, reloaded.
TEST_F(SoundChannels, LoadAndReloadReadTheFileWhereItWasLocated) {
  ObjectNode* n = fx.Channel("S0/moved");
  SoundChannelRecord* m = SoundRecordOf(n);
  m->format = kSoundFormatWav;
  fx.AddFile("moved.wav", RampWave(), 1);
  LocatedFile located{};
  ASSERT_EQ(LocateFile(&located, "moved.wav", 0), kSourceMemoryGroup);
  WaveRecipe stereo;
  stereo.channels = 2;
  stereo.rate = 22050;
  fx.AddFile("moved.wav", MakeWave(stereo, Samples16(std::vector<int16_t>(4000, 7))), 0);
  PostSoundCommand(n, kSoundCmdLoad, "moved.wav", 0, &located);
  fx.Pass();
  ASSERT_EQ(m->state, kSoundLoaded);
  EXPECT_EQ(m->pcm.rate, 8000u);
  EXPECT_EQ(m->pcm.channels, 1);
  fx.Post(n, kSoundCmdPlay, 0);
  fx.Pass();
  fx.Advance(20);
  fx.Pass();
  fx.Post(n, kSoundCmdFadeOut, 100);
  fx.Pass();
  fx.Advance(120);
  fx.Pass();
  ASSERT_EQ(m->state, kSoundUnloaded);
  ASSERT_STREQ(m->fileName, "moved.wav");
  fx.Post(n, kSoundCmdPlay, 0);
  fx.Pass();
  EXPECT_EQ(m->state, kSoundFadingIn);  // reloaded: it plays again, from volume 0
  EXPECT_EQ(m->pcm.rate, 8000u);
  EXPECT_EQ(m->pcm.channels, 1);
}

TEST_F(SoundChannels, PlayCountLimitReleasesAtTheSecondEnd) {
  ASSERT_NO_FATAL_FAILURE(Load());
  r->playLimit = 2;
  fx.Post(ch, kSoundCmdLoopCount, 2);
  fx.Post(ch, kSoundCmdEndPoint, 500);  // 8000 bytes
  fx.Post(ch, kSoundCmdPlay, 0);
  fx.Pass();
  auto advanceCursor = [&](uint32_t bytes) {
    Buffer()->play = (Buffer()->play + bytes) % r->bufferSize;
    Buffer()->write = (Buffer()->play + 1000) % r->bufferSize;
    fx.Advance(20);
    fx.Pass();
  };
  advanceCursor(4000);
  EXPECT_EQ(r->playedBytes, 4000);
  EXPECT_EQ(r->playCounter, 0);
  advanceCursor(4100);  // past the end: back to the loop point (0)
  EXPECT_EQ(r->playCounter, 1);
  EXPECT_EQ(r->playedBytes, 0);
  EXPECT_EQ(r->state, kSoundPlaying);
  advanceCursor(7000);
  advanceCursor(1100);
  EXPECT_EQ(r->state, kSoundUnloaded);
  EXPECT_EQ(r->playLimit, 0);
  EXPECT_EQ(FakeDevice::buffersAlive, 0);
}

TEST_F(SoundChannels, PauseBanksThePositionAndResumeGoesOnFromIt) {
  ASSERT_NO_FATAL_FAILURE(Load());
  fx.Post(ch, kSoundCmdPlay, 0);
  fx.Pass();
  Buffer()->play = 3000;  // 1500 samples played
  Buffer()->write = 5000;
  fx.Advance(20);
  fx.Pass();
  fx.Post(ch, kSoundCmdPause, 1);
  fx.Pass();
  EXPECT_EQ(r->paused, 1);
  EXPECT_EQ(r->buffer, nullptr);
  EXPECT_NE(r->image, nullptr);
  EXPECT_EQ(r->playedBytes, 3000);
  fx.Advance(500);
  fx.Pass();  // paused channels are skipped by every walk
  fx.Post(ch, kSoundCmdPause, 0);
  fx.Pass();
  ASSERT_NE(r->buffer, nullptr);
  EXPECT_EQ(r->paused, 0);
  EXPECT_EQ(r->pauseTick, 0u);
  EXPECT_TRUE(Buffer()->playing);
  // The new first half starts at the banked position in whole ms:
  // 3000 bytes = 187 ms = sample 1496.
  EXPECT_EQ(r->startPoint, 187);
  EXPECT_EQ(Buffer()->bytes[0] | Buffer()->bytes[1] << 8, 1496);
}

// The focus pause holds the whole tree: channels give up their buffers, a
// running fade stands still, and everything resumes where it was; a
// channel paused on its own stays paused.
TEST_F(SoundChannels, FocusPauseHoldsTheTree) {
  ASSERT_NO_FATAL_FAILURE(Load());
  fx.Post(ch, kSoundCmdPlay, 1000);
  ObjectNode* other = fx.Channel("S0/other");
  SoundRecordOf(other)->format = kSoundFormatWav;
  fx.Post(other, kSoundCmdLoad, 0, "se.wav");
  fx.Post(other, kSoundCmdPlay, 0);
  fx.Post(other, kSoundCmdPause, 1);
  fx.Pass();
  fx.Advance(500);
  fx.Pass();
  int32_t before = r->volume;
  EXPECT_NEAR(before, 128, 2);
  // Keep-running off and the main window inactive.
  ASSERT_EQ(FocusPauseStep(0, 0, 0, &g_SoundTreePaused), 1);
  EXPECT_EQ(SetSoundTreePaused(g_SoundTree->firstChild, 1), 0);
  EXPECT_EQ(r->buffer, nullptr);
  fx.Advance(3000);
  fx.Pass();
  EXPECT_EQ(r->volume, before);
  ASSERT_EQ(FocusPauseStep(0, 0, 1, &g_SoundTreePaused), -1);
  EXPECT_EQ(SetSoundTreePaused(g_SoundTree->firstChild, 0), 0);
  ASSERT_NE(r->buffer, nullptr);
  EXPECT_EQ(SoundRecordOf(other)->buffer, nullptr);  // its own pause holds
  fx.Advance(250);
  fx.Pass();
  EXPECT_NEAR(r->volume, 192, 2);  // the fade went on from where it stood
}

TEST_F(SoundChannels, PointsPanFrequencyAndGroupVolume) {
  ObjectNode* group = fx.Channel("S0/sfx", 1);
  ObjectNode* c = fx.Channel("S0/sfx/a");
  SoundChannelRecord* cr = SoundRecordOf(c);
  cr->format = kSoundFormatWav;
  // Kinds 7..12 do nothing before a load.
  fx.Post(c, kSoundCmdPan, 384);
  fx.Post(c, kSoundCmdEndPoint, 300);
  fx.Pass();
  EXPECT_EQ(cr->pan, 256);
  EXPECT_EQ(cr->endPoint, 0);
  fx.Post(c, kSoundCmdLoad, 0, "se.wav");
  fx.Post(c, kSoundCmdPan, 384);
  fx.Post(c, kSoundCmdFrequency, 0);
  fx.Post(c, kSoundCmdEndPoint, 5000);
  fx.Post(c, kSoundCmdStartPoint, 1000);
  fx.Post(c, kSoundCmdLoopPoint, 400);
  fx.Post(c, kSoundCmdVolume, 128);
  fx.Post(group, kSoundCmdVolume, 128);
  fx.Pass();
  EXPECT_EQ(cr->endPoint, 1000);   // clamped to the length
  EXPECT_EQ(cr->startPoint, 0);    // not below the length
  EXPECT_EQ(cr->loopPoint, 400);
  FakeBuffer* b = FakeDevice::Of(cr);
  EXPECT_EQ(b->pan, 1204);
  EXPECT_EQ(b->frequency, 4000u);
  EXPECT_EQ(b->volume, SoundVolumeToHundredths(64));
}

// A stream that cannot be refilled ends its channel rather than leaving it
// live without a buffer (which would stop the walks of every channel).
// Whichever half fails: the first one of the play, the second, or the
// first again.
TEST_F(SoundChannels, AFailedRefillReleasesTheChannel) {
  for (int goodHalves = 0; goodHalves < 3; ++goodHalves) {
    SCOPED_TRACE(goodHalves);
    ASSERT_NO_FATAL_FAILURE(Load());
    fx.Post(ch, kSoundCmdPlay, 0);
    uint32_t half = r->bufferSize / 2;
    // The write cursor of each pass: the first half is written with the
    // play, then the other half is due whenever the cursor is in this one.
    const uint32_t cursors[] = {0, 100, half + 100};
    for (int pass = 0; pass <= goodHalves; ++pass) {
      if (pass == goodHalves) Buffer()->failWrite = true;
      Buffer()->write = cursors[pass];
      fx.Advance(20);
      fx.Pass();
      if (pass < goodHalves) {
        ASSERT_NE(r->state, kSoundUnloaded);
      }
    }
    EXPECT_EQ(r->state, kSoundUnloaded);
    EXPECT_EQ(r->buffer, nullptr);
    EXPECT_EQ(r->decode, nullptr);
    EXPECT_EQ(FakeDevice::buffersAlive, 0);
  }
}

namespace {
// What the channels look like when a pass leaves the lock and when it
// takes it again.
struct LockSpy {
  std::vector<SoundChannelRecord*> records;
  std::vector<int64_t> positions;
  int leaves = 0, enters = 0;
  bool wasPlaying = false;
  bool decodedWhileHeld = false, writtenWhileLeft = false, decodedWhileLeft = true;
};
LockSpy* g_spy = nullptr;
bool DeviceUntouched(SoundChannelRecord* r, uint32_t offset) {
  return FakeDevice::Of(r)->bytes[offset] == 0xEE && FakeDevice::Of(r)->bytes[offset + 2] == 0xEE;
}
void SpyLeave() {
  ++g_spy->leaves;
  for (size_t i = 0; i < g_spy->records.size(); ++i)
    if (g_spy->records[i]->streamPosition != g_spy->positions[i]) g_spy->decodedWhileHeld = true;
}
void SpyEnter() {
  ++g_spy->enters;
  for (size_t i = 0; i < g_spy->records.size(); ++i) {
    SoundChannelRecord* r = g_spy->records[i];
    if (r->streamPosition == g_spy->positions[i]) g_spy->decodedWhileLeft = false;
    if (!DeviceUntouched(r, r->writeOffset) || (!g_spy->wasPlaying && FakeDevice::Of(r)->playing))
      g_spy->writtenWhileLeft = true;
  }
}
const SoundPassLock kSpyLock = {SpyLeave, SpyEnter};
}  // namespace

// Plays started in one frame and the refills after them decode with the
// engine lock left; the lock is taken again only to hand the halves to the
// buffers and start them.
TEST_F(SoundChannels, HalvesAreDecodedWithTheLockLeft) {
  LockSpy spy;
  g_spy = &spy;
  std::vector<ObjectNode*> nodes;
  for (int i = 0; i < 4; ++i) {
    ObjectNode* n = fx.Channel(("S0/c" + std::to_string(i)).c_str());
    SoundRecordOf(n)->format = kSoundFormatWav;
    fx.Post(n, kSoundCmdLoad, 0, "se.wav");
    nodes.push_back(n);
    spy.records.push_back(SoundRecordOf(n));
  }
  fx.Pass();
  for (ObjectNode* n : nodes) fx.Post(n, kSoundCmdPlay, 100);
  // The first halves (the plays), then the second ones (write cursors in
  // the first half).
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    spy.positions.clear();
    std::vector<uint32_t> spills;
    for (SoundChannelRecord* c : spy.records) {
      if (round == 1) FakeDevice::Of(c)->write = 100;
      // Before the pass the positions are those of the previous half.
      spy.positions.push_back(round == 0 ? 0 : c->streamPosition);
      spills.push_back(round == 0 ? 0 : c->spillLength);
    }
    spy.leaves = spy.enters = 0;
    spy.wasPlaying = round == 1;
    fx.Advance(20);
    RunSoundPass(g_SoundTree->firstChild, &kSpyLock);
    EXPECT_EQ(spy.leaves, 1);
    EXPECT_EQ(spy.enters, 1);
    EXPECT_FALSE(spy.decodedWhileHeld);
    EXPECT_TRUE(spy.decodedWhileLeft);
    EXPECT_FALSE(spy.writtenWhileLeft);
    for (size_t i = 0; i < spy.records.size(); ++i) {
      SoundChannelRecord* c = spy.records[i];
      ASSERT_EQ(c->state, kSoundFadingIn);
      EXPECT_TRUE(FakeDevice::Of(c)->playing);
      EXPECT_FALSE(DeviceUntouched(c, c->writeOffset)) << "the half reached the buffer";
      // One half decoded: 8000 bytes, less the spill it began with, plus
      // the one it left.
      EXPECT_EQ(c->streamPosition - spy.positions[i], 8000 - (int64_t)spills[i] + c->spillLength);
    }
  }
  g_spy = nullptr;
}

TEST_F(SoundChannels, KeepAliveChannelPlaysSilenceAtVolumeTwo) {
  ObjectNode* root = CreateObjectNode(g_SoundTree, "ROOT", 0, kSilentSoundId);
  SoundChannelRecord* k = AttachSoundRecord(root);
  strcpy(k->fileName, " ");
  k->format = kSoundFormatWav;
  fx.Post(root, kSoundCmdVolume, 2);
  fx.Post(root, kSoundCmdLoad, 0, " ");
  fx.Post(root, kSoundCmdPlay, 0);
  fx.Pass();
  fx.Advance(20);
  fx.Pass();
  EXPECT_EQ(k->state, kSoundPlaying);
  EXPECT_EQ(k->totalMs, 500);
  EXPECT_EQ(k->bytesPerSecond, 8000);
  ASSERT_NE(k->buffer, nullptr);
  EXPECT_EQ(FakeDevice::Of(k)->volume, SoundVolumeToHundredths(2));
  for (uint8_t v : FakeDevice::Of(k)->bytes) ASSERT_TRUE(v == 128 || v == 0xEE);
}

TEST_F(SoundChannels, ShutdownTurnsChannelsDownAndStopsThem) {
  ASSERT_NO_FATAL_FAILURE(Load());
  fx.Post(ch, kSoundCmdPlay, 0);
  fx.Pass();
  g_StopFlag = 1;
  fx.Pass();
  EXPECT_EQ(r->state, kSoundUnloaded);
  EXPECT_EQ(Buffer()->volume, SoundVolumeToHundredths(2));
  g_StopFlag = 0;
}

TEST_F(SoundChannels, LevelAtThePlayCursor) {
  WaveRecipe stereo;
  stereo.channels = 2;
  fx.AddFile("st.wav", MakeWave(stereo, Samples16(std::vector<int16_t>(2000, 0))));
  std::vector<int16_t> pairs;
  for (int i = 0; i < 1000; ++i) pairs.insert(pairs.end(), {1000, -2000});
  fx.AddFile("st2.wav", MakeWave(stereo, Samples16(pairs)));
  fx.AddFile("mono.wav", MakeWave(WaveRecipe{}, Samples16(std::vector<int16_t>(2000, -12345))));
  struct Row { const char* file; int32_t first, second; };
  const Row rows[] = {{"st2.wav", 1000, 2000}, {"mono.wav", 12345, 12345}};
  for (const Row& row : rows) {
    ObjectNode* n = fx.Channel((std::string("S0/") + row.file).c_str());
    SoundRecordOf(n)->format = kSoundFormatWav;
    EXPECT_EQ(ReadSoundLevel(SoundRecordOf(n), 0), -1);  // no buffer yet
    fx.Post(n, kSoundCmdLoad, 0, row.file);
    fx.Post(n, kSoundCmdPlay, 0);
    fx.Pass();
    EXPECT_EQ(ReadSoundLevel(SoundRecordOf(n), 0), row.first) << row.file;
    EXPECT_EQ(ReadSoundLevel(SoundRecordOf(n), 1), row.second) << row.file;
  }
}

TEST(SoundRing, AFullRingRefusesThePostAndKeepsEveryPendingCommand) {
  SoundFixture fx;
  ObjectNode* n = fx.Channel("S0/a");
  std::vector<uint32_t> codes;
  int accepted = 0;
  {
    ReportRecorder reports(ReportRecorder::kDialogsOnly);  // the posts only
    for (int i = 0; i < 1024; ++i)
      if (PostSoundCommand(n, kSoundCmdFadeTarget, nullptr, i) >= 0) ++accepted;
    codes = reports.Codes();
  }
  EXPECT_EQ(accepted, 1023);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0], 110200u);
  // Every accepted command runs exactly once, in order.
  DrainSoundCommands();
  EXPECT_EQ(SoundRecordOf(n)->target, 1022);
  EXPECT_EQ(SoundRecordOf(n)->previousTarget, 1021);
  EXPECT_EQ(g_SoundRing.readIndex, g_SoundRing.writeIndex);
  ResetErrorReportState();
}

TEST(SoundRing, EmptySlotsGetTheirDoneFlagAndWaitsDoNotHang) {
  SoundFixture fx;
  int slot = PostSoundCommand(nullptr, kSoundCmdPlay, nullptr, 0);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(g_SoundRing.done[slot], 0u);
  // No sound thread runs here: a wait gives up instead of polling for ever.
  EXPECT_EQ(WaitSoundSlot(slot), 0);
  DrainSoundCommands();
  EXPECT_EQ(g_SoundRing.done[slot], 1u);
  EXPECT_EQ(WaitSoundSlot(slot), 1);
  // A name that does not fit a slot is refused.
  EXPECT_EQ(PostSoundCommand(nullptr, kSoundCmdLoad, std::string(300, 'a').c_str(), 0), -1);
}

// Releases race the sound thread: a group with three channels whose
// commands are still pending is released at once, round after round. A
// node freed before its commands ran would be used after free.
TEST(SoundRelease, NodesGoOnlyAfterTheirPendingCommandsRan) {
  SoundFixture fx;
  g_TestClock = nullptr;
  std::atomic<bool> stop{false};
  g_SoundThreadStatus = 0;
  std::thread soundThread([&] {
    while (!stop) {
      EngineLock();
      fx.Pass();
      EngineUnlock();
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 300; ++round) {
    ObjectNode* group;
    ObjectNode* channels[3];
    {
      EngineLockGuard lock;
      group = fx.Channel("S0/g", 1);
      for (int i = 0; i < 3; ++i) channels[i] = fx.Channel(("S0/g/c" + std::to_string(i)).c_str());
    }
    for (int k = 0; k < 4; ++k) {
      for (ObjectNode* c : channels) PostSoundCommand(c, kSoundCmdVolume, nullptr, 10 * k);
      PostSoundCommand(group, kSoundCmdVolume, nullptr, 100 + k);
    }
    ReleaseSoundNodes(group, 1);
    EngineLockGuard lock;
    ASSERT_EQ(FindObjectByPath(g_SoundTree, "S0/g", 1), nullptr) << round;
  }
  stop = true;
  soundThread.join();
  g_SoundThreadStatus = 0xFF;
  // The standing group stays.
  ReleaseSoundNodes(fx.S0(), 1);
  EXPECT_NE(fx.S0(), nullptr);
}
