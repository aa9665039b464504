// The engine-settings command run from scripts on a test clock, with the
// window side recorded by fakes: the screen-saver block, the keep-running
// switch (taken only from the active window), the logical size (only with
// both sides positive) and the run switches of the four script clocks as
// the scripts read them.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/clock.h"
#include "core/engine_settings.h"
#include "core/key_states.h"
#include "media/sound_channel.h"
#include "tools/qxasm/asm.h"
#include "vm/engine_settings_command.h"
#include "vm/system_variables.h"
#include "../vm/vm_fixture.h"

namespace {

struct Fakes {
  bool active = true;
  std::vector<std::pair<int32_t, int32_t>> sizes;
} g_fakes;

struct EngineSettingsFixture : ::testing::Test {
  uint32_t now = 100000;
  void SetUp() override {
    g_fakes = Fakes();
    g_TestClock = &now;
    ResetInactivePause();
    ResetEngineSettings(now);
    g_VmHost.settings.mainWindowActive = [] { return g_fakes.active; };
    g_VmHost.settings.setLogicalSize = [](int32_t w, int32_t h) { g_fakes.sizes.push_back({w, h}); };
  }
  void TearDown() override {
    g_VmHost.settings = {nullptr, nullptr};
    ResetInactivePause();
    ResetEngineSettings(0);
    g_TestClock = nullptr;
    ResetVmFloor();
    ResetCoreFloor();
  }
  // Runs the code once from SYSTEM_START up to its exit.
  void Run(const std::string& code) {
    std::string text =
        "config width=320 height=240\nvars 1100\n"
        "command 13 EXIT (restart 0 0)\n"
        "command 93 ENGINE (saver 0 0) (keep 0 0) (width 0 0) (height 0 0) (clock0 0 0) (clock1 0 0) "
        "(clock2 0 0) (clock3 0 0)\n"
        "script 0 \"m.kzs\"\nlabel SYSTEM_START\n" +
        code + "exit 0\n";
    ASSERT_NO_FATAL_FAILURE(StartScriptText(text));
    RunPasses(3);
    ASSERT_EQ(g_LastReportCode, 0);
  }
  // Clock k as the scripts read it (system value 1, index k + 1).
  int64_t Clock(int k) { return ReadSystemIntVariable(1, k + 1); }
};

TEST_F(EngineSettingsFixture, ScreenSaverBlockFollowsTheArgument) {
  ASSERT_NO_FATAL_FAILURE(Run("cmd 93 ; 0 i : 1\n"));
  EXPECT_EQ(g_ScreenSaverBlocked, 1);
  ASSERT_NO_FATAL_FAILURE(Run("cmd 93 ; 1 i : 0\n"));  // other arguments leave it alone
  EXPECT_EQ(g_ScreenSaverBlocked, 1);
  ASSERT_NO_FATAL_FAILURE(Run("cmd 93 ; 0 i : 0\n"));
  EXPECT_EQ(g_ScreenSaverBlocked, 0);
}

TEST_F(EngineSettingsFixture, KeepRunningIsTakenOnlyFromTheActiveWindow) {
  struct Case {
    bool active;
    uint8_t before;
    int value;
    uint8_t after;
  } cases[] = {
      {true, 1, 0, 0},
      {true, 0, 1, 1},
      {false, 1, 0, 1},  // ignored while inactive
      {false, 0, 1, 0},
  };
  for (const Case& c : cases) {
    g_fakes.active = c.active;
    g_InactivePause.keepRunning = c.before;
    ASSERT_NO_FATAL_FAILURE(Run("cmd 93 ; 1 i : " + std::to_string(c.value) + "\n"));
    EXPECT_EQ(g_InactivePause.keepRunning, c.after) << "active " << c.active << " value " << c.value;
  }
}

TEST_F(EngineSettingsFixture, LogicalSizeNeedsBothSidesPositive) {
  struct Case {
    const char* args;
    bool applied;
  } cases[] = {
      {"; 2 i : 640 ; 3 i : 480", true},
      {"; 2 i : 0 ; 3 i : 480", false},
      {"; 2 i : 640", false},
      {"; 3 i : 480", false},
      {"; 2 i : 640 ; 3 i : -1", false},
      {"; 2 i : 0x100000000 ; 3 i : 480", false},  // no 32-bit size
  };
  for (const Case& c : cases) {
    g_fakes.sizes.clear();
    ASSERT_NO_FATAL_FAILURE(Run(std::string("cmd 93 ") + c.args + "\n"));
    if (c.applied) {
      ASSERT_EQ(g_fakes.sizes.size(), 1u) << c.args;
      EXPECT_EQ(g_fakes.sizes[0], std::make_pair(640, 480));
    } else {
      EXPECT_TRUE(g_fakes.sizes.empty()) << c.args;
    }
  }
}

TEST_F(EngineSettingsFixture, StoppedClockLosesItsStoppedSpanOnly) {
  now += 1000;
  ASSERT_NO_FATAL_FAILURE(Run("cmd 93 ; 6 i : 0\n"));  // clock 2 stops at 1000
  now += 200;
  EXPECT_EQ(Clock(2), 1000);  // frozen while stopped
  EXPECT_EQ(Clock(0), 1200);
  now += 300;
  ASSERT_NO_FATAL_FAILURE(Run("cmd 93 ; 6 i : 1\n"));  // runs again after 500 ms
  now += 250;
  EXPECT_EQ(Clock(0), 1750);
  EXPECT_EQ(Clock(2), 1250);
  EXPECT_EQ(Clock(1), 1750);
  EXPECT_EQ(ReadSystemIntVariable(111, 0), 1750);
}

TEST_F(EngineSettingsFixture, RunningARunningClockOrStoppingAStoppedOneChangesNothing) {
  now += 100;
  ASSERT_NO_FATAL_FAILURE(Run("cmd 93 ; 4 i : 1 ; 5 i : 7\n"));  // already running; 7 is no switch value
  EXPECT_EQ(Clock(0), 100);
  EXPECT_EQ(Clock(1), 100);
  ASSERT_NO_FATAL_FAILURE(Run("cmd 93 ; 7 i : 0\n"));
  now += 100;
  ASSERT_NO_FATAL_FAILURE(Run("cmd 93 ; 7 i : 0\n"));  // the second stop must not move the stop time
  now += 100;
  ASSERT_NO_FATAL_FAILURE(Run("cmd 93 ; 7 i : 1\n"));
  EXPECT_EQ(Clock(3), 100);
  EXPECT_EQ(Clock(0), 300);
}

TEST_F(EngineSettingsFixture, InactivePauseDoesNotMoveAStoppedClock) {
  g_InactivePause.keepRunning = 0;
  ASSERT_NO_FATAL_FAILURE(Run("cmd 93 ; 5 i : 0\n"));  // clock 1 stops at 0
  UpdateInactivePause(false, now);
  now += 400;
  UpdateInactivePause(true, now);  // a 400 ms pause: the running clocks do not count it
  EXPECT_EQ(Clock(0), 0);
  EXPECT_EQ(Clock(1), 0);
  now += 100;
  ASSERT_NO_FATAL_FAILURE(Run("cmd 93 ; 5 i : 1\n"));
  now += 50;
  EXPECT_EQ(Clock(0), 150);
  EXPECT_EQ(Clock(1), 50);
}

// Keep-running off, as the command sets it, reaches the sound thread's
// focus pause through the inactive pause: the sound hears that scripts do
// not keep running, and that the pause holds while the window is inactive.
TEST_F(EngineSettingsFixture, KeepRunningOffReachesTheSound) {
  ASSERT_NO_FATAL_FAILURE(Run("cmd 93 ; 1 i : 0\n"));
  UpdateInactivePause(true, now);
  EXPECT_EQ(g_SoundKeepRunning.load(), 0);
  EXPECT_EQ(g_SoundInactivePause.load(), 0);
  UpdateInactivePause(false, now);
  EXPECT_EQ(g_SoundInactivePause.load(), 1);
  now += 300;
  UpdateInactivePause(true, now);
  EXPECT_EQ(g_SoundInactivePause.load(), 0);
  ASSERT_NO_FATAL_FAILURE(Run("cmd 93 ; 1 i : 1\n"));
  UpdateInactivePause(false, now);
  EXPECT_EQ(g_SoundKeepRunning.load(), 1);
  EXPECT_EQ(g_SoundInactivePause.load(), 0);
  g_SoundKeepRunning = 1;
}

}  // namespace
