// The frame step's order over a recording platform record: what a frame
// calls and in which order (the poll after the movie's tick, the scripts,
// the drawing, the main window shown after the first frame only, the
// pacing, the menu bar, the paint requests before the marks are reset, the
// popups last), what holds or ends it (the quit box, the stop flag, a movie
// over the window, a late frame's skip, a failed window, a test seam), and
// the split of the frame's time by phase that the idle measurement reads.
#include <gtest/gtest.h>
#include <string>
#include "app/frame_step.h"
#include "core/clock.h"
#include "core/core_host.h"
#include "core/engine_globals.h"
#include "core/frame_pacing.h"
#include "core/frame_state.h"
#include "core/test_seams.h"
#include "recording_hosts.h"

namespace {

std::string g_calls;
struct Answers {
  bool held = false;
  bool endRun = false;   // the seam after the scripts ends the run
  int8_t drawn = 0;      // what drawing the windows answers
  int painted = 0;       // what the paint requests answer
  bool spin = false;     // each call takes a measurable time
} g_answers;

// Waits until the precise clock has moved on, so that each call's phase
// takes some of it.
void Spin() {
  if (!g_answers.spin) return;
  uint64_t t0 = FrameSplitNowNs();
  while (FrameSplitNowNs() - t0 < 20000) {
  }
}
void Note(const char* call) {
  if (!g_calls.empty()) g_calls += ' ';
  g_calls += call;
  Spin();
}

const FramePlatform kRecording = {
    [] { return g_answers.held; },
    [] { Note("poll"); },
    [] {
      Note("draw");
      return g_answers.drawn;
    },
    [] { Note("show"); },
    [] { Note("menu"); },
    [] {
      Note("paint");
      return g_answers.painted;
    },
    [] { Note("reset"); },
    [] { Note("popup"); },
};

// No compiled scripts: the seam stands for the script pass.
const FrameSeams kScripts = {
    [](uint64_t) {
      Note("scripts");
      return false;
    },
    [](uint64_t) { return (int)g_answers.endRun; },
};

class FrameStep : public ::testing::Test {
 protected:
  KeptHosts kept_;
  void SetUp() override {
    clock_ = 5000;
    g_TestClock = &clock_;
    g_Pacing = PacingState{};
    ResetPacingClock();
    g_FramesPerSecond = 60;
    g_FrameSkipAllowed = 1;
    g_CoreHost.pacingElapsed = [](uint32_t) { Note("pacing"); };
    g_FrameSeams = &kScripts;
    g_StopFlag = 0;
    g_MoviePlaying = g_ForceDrawing = 0;
    g_answers = Answers{};
    ResetFrameStep();
    g_calls.clear();
  }
  void TearDown() override {
    g_FrameSeams = nullptr;
    g_TestClock = nullptr;
    g_StopFlag = 0;
    g_MoviePlaying = g_ForceDrawing = 0;
    g_FrameSplitOn = 0;
    ResetFrameStep();
  }
  // One frame that takes 16 ms of work; its calls.
  std::string Frame(int8_t* result = nullptr) {
    g_calls.clear();
    clock_ += 16;
    int8_t r = RunFrameStep(kRecording);
    if (result) *result = r;
    return g_calls;
  }
  uint32_t clock_ = 0;
};

constexpr const char* kWholeFrame = "poll scripts draw pacing menu paint reset popup";

// Only the first frame shows the main window, after its drawing; ResetFrameStep
// makes the next frame a first one again.
TEST_F(FrameStep, TheFirstFrameShowsTheMainWindowAfterItsDrawing) {
  EXPECT_EQ(Frame(), "poll scripts draw show pacing menu paint reset popup");
  EXPECT_EQ(Frame(), kWholeFrame);
  EXPECT_EQ(Frame(), kWholeFrame);
  ResetFrameStep();
  EXPECT_EQ(Frame(), "poll scripts draw show pacing menu paint reset popup");
}

// What a frame after the first calls, and what it answers, in each state.
TEST_F(FrameStep, EachStateCallsItsPartOfTheOrder) {
  struct Case {
    const char* what;
    void (*set)();
    const char* calls;
    int8_t result;
  } cases[] = {
      {"a plain frame", [] {}, kWholeFrame, 0},
      {"the quit box is open", [] { g_answers.held = true; }, "", 0},
      {"the engine stops", [] { g_StopFlag = 1; }, "", 1},
      {"a movie plays over the window", [] { g_MoviePlaying = 1; }, "poll scripts pacing menu popup", 0},
      {"the scripts force the drawing under the movie",
       [] {
         g_MoviePlaying = 1;
         g_ForceDrawing = 1;
       },
       kWholeFrame, 0},
      {"the test seam ends the run after the scripts", [] { g_answers.endRun = true; }, "poll scripts", 1},
      {"a window fails to draw", [] { g_answers.drawn = -1; }, "poll scripts draw", 1},
      {"a window fails to ask for its paint", [] { g_answers.painted = 1; }, "poll scripts draw pacing menu paint", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Frame();  // the first frame, which shows the main window
    c.set();
    uint64_t frames = g_FrameCounter;
    int8_t r = -2;
    EXPECT_EQ(Frame(&r), c.calls);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(g_FrameCounter, frames + 1) << "every frame counts, held or not";
  }
}

// A frame that ends three intervals or more late skips the next frame's
// drawing and presentation when the scripts allow skipping, and only that
// one; without the allowance nothing is skipped.
TEST_F(FrameStep, ALateFrameSkipsTheNextOnesDrawing) {
  for (int32_t allowed : {1, 0}) {
    SCOPED_TRACE(allowed);
    SetUp();
    g_FrameSkipAllowed = allowed;
    Frame();
    EXPECT_EQ(Frame(), kWholeFrame);
    clock_ += 60;  // this frame's work took 76 ms
    EXPECT_EQ(Frame(), kWholeFrame);
    EXPECT_EQ(Frame(), allowed ? "poll scripts pacing menu popup" : kWholeFrame);
    EXPECT_EQ(Frame(), kWholeFrame);
  }
}

// The pacing sleeps an early frame to its deadline (the test's clock moves
// on to it): at 60 a second three frames of 16 ms of work end 50 ms apart.
TEST_F(FrameStep, ThePacingSleepsEachFrameToItsDeadline) {
  Frame();
  uint32_t start = clock_;
  for (int n = 0; n < 3; ++n) Frame();
  EXPECT_EQ(clock_ - start, 50u);
}

// With the measuring seam on, every phase of the frame gets the time its
// calls took, the time between frames going to the pump; off, none does.
TEST_F(FrameStep, TheSplitGivesEachPhaseItsTime) {
  g_answers.spin = true;
  for (uint8_t on : {0, 1}) {
    SCOPED_TRACE(on);
    ResetFrameStep();
    g_FrameSplitOn = on;
    for (uint64_t& ns : g_FramePhaseNs) ns = 0;
    for (int n = 0; n < 3; ++n) {
      Frame();
      Spin();  // the main loop's pump between frames
    }
    for (int phase = 0; phase < kFramePhaseCount; ++phase) {
      if (on)
        EXPECT_GT(g_FramePhaseNs[phase], 0u) << "phase " << phase;
      else
        EXPECT_EQ(g_FramePhaseNs[phase], 0u) << "phase " << phase;
    }
  }
}

// The headless record: the order runs with no windows at all.
TEST_F(FrameStep, TheHeadlessRecordRunsTheOrderWithoutWindows) {
  uint32_t start = clock_;
  for (int n = 0; n < 3; ++n) {
    g_calls.clear();
    clock_ += 16;
    EXPECT_EQ(RunFrameStep(kHeadlessFramePlatform), 0);
    EXPECT_EQ(g_calls, "scripts pacing");
  }
  EXPECT_GE(clock_ - start, 48u);
}

}  // namespace
