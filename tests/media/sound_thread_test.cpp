// The native stand-in of the sound thread: a real thread over the command
// ring whose buffers play in memory on the engine clock. The waits of the
// commands complete, and channels go through their states as in the
// program: driven through the ring, and through the sound commands run by
// the script machine.
// Native only: the program's own thread needs a main window and an output
// device; the end-to-end tests drive it (tests/e2e/media_sound_test.cpp).
#ifndef _WIN32
#include <gtest/gtest.h>
#include <string>
#include "core/engine_lock.h"
#include "fake_sound_device.h"
#include "floor_wiring.h"
#include "media/sound_system.h"
#include "tools/qxasm/asm.h"
#include "tools/sound_fixtures/sound_fixtures.h"
#include "vm/engine_config.h"
#include "vm/vm_fixture.h"

namespace {

class SoundStandIn : public ::testing::Test {
 protected:
  uint32_t clock_ = 1000;
  void SetUp() override {
    g_TestClock = &clock_;
    ResetCoreFloor();
    g_SoundTreePaused = 0;
    WireMediaSoundTree();
    // One second of 16-bit mono ramp at 8000 Hz.
    AddSoundTestFile("se.wav", MakeWave(WaveRecipe{}, RampSamples(8000)));
  }
  void TearDown() override {
    g_StopFlag = 1;
    JoinSoundThread();
    ResetVmFloor();
    SoundFixture::FreeRecords(g_SoundTree);
    ResetSceneFloor();
    ClearMemoryGroups();
    g_TestClock = nullptr;
    g_SoundThreadStatus = 0xFF;
    g_SoundMode = 0;
    g_EngineConfig.soundKeepAlive = 0;
    ResetCoreFloor();
  }
  // Returns once the sound thread has run a whole pass after this call: the
  // second of two waited commands is drained by a later pass than the one
  // that drained the first.
  static void SyncPass() {
    ObjectNode* s0 = FindObjectByPath(g_SoundTree, "S0", 1);
    ASSERT_EQ(PostSoundCommandAndWait(s0, kSoundCmdExists, nullptr, 0), 1);
    ASSERT_EQ(PostSoundCommandAndWait(s0, kSoundCmdExists, nullptr, 0), 1);
  }
  // The clock moves under the lock (the sound thread reads it there), one
  // pass every 10 ms.
  void Advance(uint32_t ms) {
    for (uint32_t done = 0; done < ms; done += 10) {
      {
        EngineLockGuard lock;
        clock_ += 10;
      }
      ASSERT_NO_FATAL_FAILURE(SyncPass());
    }
  }
  template <typename T>
  static T Read(const T& field) {
    EngineLockGuard lock;
    return field;
  }
};

}  // namespace

TEST_F(SoundStandIn, CommandsWaitAndChannelsAdvanceOnTheClock) {
  g_EngineConfig.soundKeepAlive = 1;
  CreateStandingNodes();
  ASSERT_EQ(StartSoundSystem(), 0);
  EXPECT_EQ(g_SoundThreadStatus.load(), 0);
  EXPECT_EQ(g_SoundMode, 1);
  Advance(20);
  // The keep-alive channel plays at volume 2.
  SoundChannelRecord* root = SoundRecordOf(FindObjectByPath(g_SoundTree, "ROOT", 0));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Read(root->state), kSoundPlaying);
  EXPECT_EQ(Read(root->volume), 2);

  ObjectNode* ch;
  SoundChannelRecord* r;
  {
    EngineLockGuard lock;
    ch = CreateObjectNode(g_SoundTree, "S0/se", 0, 1);
    r = AttachSoundRecord(ch);
    r->format = kSoundFormatWav;
  }
  LocatedFile located{};
  ASSERT_GT(LocateFile(&located, "se.wav", 0), 0);
  ASSERT_EQ(PostSoundCommandAndWait(ch, kSoundCmdLoad, "se.wav", 0, &located), 1);
  EXPECT_EQ(Read(r->state), kSoundLoaded);
  EXPECT_EQ(Read(r->totalMs), 1000);
  PostSoundCommand(ch, kSoundCmdFadeTarget, nullptr, 200);
  ASSERT_EQ(PostSoundCommandAndWait(ch, kSoundCmdPlay, nullptr, 1000), 1);
  EXPECT_EQ(Read(r->state), kSoundFadingIn);
  Advance(500);
  EXPECT_EQ(Read(r->state), kSoundFadingIn);
  EXPECT_NEAR(Read(r->volume), 100, 4);
  EXPECT_NEAR(Read(r->playedBytes), 8000, 400) << "the buffer plays on the clock";
  Advance(520);
  EXPECT_EQ(Read(r->state), kSoundPlaying);
  EXPECT_EQ(Read(r->volume), 200);
  // Endless: the end passed once, the position is back near the start.
  EXPECT_EQ(Read(r->playCounter), 1);
  EXPECT_LT(Read(r->playedBytes), 2000);

  // A play-count limit of 2 ends the channel at the second end.
  {
    EngineLockGuard lock;
    r->playLimit = 2;
  }
  PostSoundCommand(ch, kSoundCmdLoopCount, nullptr, 2);
  Advance(600);
  EXPECT_EQ(Read(r->state), kSoundPlaying);
  Advance(500);
  EXPECT_EQ(Read(r->state), kSoundUnloaded);
  EXPECT_EQ(Read(r->buffer), nullptr);

  // The stop flag ends the thread after its pass; every channel goes.
  g_StopFlag = 1;
  JoinSoundThread();
  EXPECT_EQ(g_SoundThreadStatus, 1);
  EXPECT_EQ(root->state, kSoundUnloaded);
  EXPECT_EQ(root->buffer, nullptr);
  EXPECT_EQ(root->image, nullptr);
  EXPECT_EQ(g_SoundDevice, nullptr);
  // Waits give up once the thread has ended.
  EXPECT_EQ(PostSoundCommandAndWait(ch, kSoundCmdExists, nullptr, 0), 0);
}

// The sound commands run by the script machine with the stand-in: each
// check stores what the info command reads.
TEST_F(SoundStandIn, SoundCommandsThroughTheScriptMachine) {
  const char* text = R"(config width=320 height=240 sound=1
vars 1100
command 13 EXIT (restart 0 0)
command 53 LET
command 104 WAIT (frames 0 0) (ms 0 0)
command 89 SOUND (path 1 0) (enabled 0 3) (file 1 0) (play 0 0) (pause 0 0) (fade 0 0) (start 0 0) (loop 0 0) (end 0 0) (count 0 0) (volume 0 12) (pan 0 14) (frequency 0 14) (exists 0 0)
command 90 SOUNDRELEASE (path 1 0)
command 91 SOUNDINFO (path 1 0) (q 0 0)*22 (out 0 0)
decl global v1000 int[16] = 0
decl global v1001 string = ""
script 0 "main.kzs"
label SYSTEM_START
cmd 89 ; 0 s : "se" ; 2 s : "se" ; 10 i : 200 ; 3 i : 1 ; 5 i : 1000
cmd 91 ; 0 s : "se" ; 3 i : 1 ; 23 i : v1000[0]
cmd 91 ; 0 s : "se" ; 19 i : 1 ; 23 i : v1000[1]
cmd 91 ; 0 s : "se" ; 8 i : 1 ; 23 s : v1001
wait 0, 1300
cmd 91 ; 0 s : "se" ; 5 i : 1 ; 23 i : v1000[2]
cmd 91 ; 0 s : ":ROOT" ; 5 i : 1 ; 23 i : v1000[3]
cmd 89 ; 0 s : "se" ; 4 i : 1
cmd 91 ; 0 s : "se" ; 4 i : 1 ; 23 i : v1000[4]
cmd 89 ; 0 s : "se" ; 4 i : 0
cmd 89 ; 0 s : "se" ; 3 i : 0 ; 5 i : 300
wait 0, 600
cmd 91 ; 0 s : "se" ; 3 i : 1 ; 23 i : v1000[5]
cmd 90 ; 0 s : "se"
cmd 91 ; 0 s : "se" ; 1 i : 1 ; 23 i : v1000[6]
let v1000[7] = 1
exit 0
)";
  ASSERT_NO_FATAL_FAILURE(StartScriptText(text));
  // The configuration (sound=1, the sound extensions) as the start-up reads it.
  const std::vector<uint8_t>& cfg = FixtureFiles()["kzbin\\kzcfg.qbn"];
  EngineConfig config;
  ASSERT_EQ(ParseEngineConfig(cfg.data(), cfg.size(), &config), 0);
  ApplyEngineConfig(config);
  ASSERT_EQ(StartSoundSystem(), 0);
  for (int pass = 0; pass < 400 && !g_StopFlag; ++pass) {
    RunPasses(1);
    if (!g_StopFlag) Advance(10);
  }
  ASSERT_EQ(g_StopFlag, 1) << "the script did not end";
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(GetIntElement(1000, 7), 1);
  EXPECT_EQ(GetIntElement(1000, 0), 1) << "playing after the play";
  EXPECT_EQ(GetIntElement(1000, 1), 8000) << "its rate";
  EXPECT_STREQ(GetStringElement(1001, 0), "se.wav");
  EXPECT_EQ(GetIntElement(1000, 2), 200) << "faded in";
  EXPECT_EQ(GetIntElement(1000, 3), 2) << "the keep-alive channel";
  EXPECT_EQ(GetIntElement(1000, 4), 1) << "paused";
  EXPECT_EQ(GetIntElement(1000, 5), 0) << "faded out and released";
  EXPECT_EQ(GetIntElement(1000, 6), 0) << "the node is gone";
}
#endif
