// What the real program shows: the main window's client area, read back
// from the screen, against the frame the compositor drew (a picture layer
// put over window 0's root by a test seam), 1:1, after a partial change, and
// scaled when the window is made larger; and what a frame costs when
// nothing or only a small layer changes.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "files/hashes.h"
#include "e2e_live_win.h"
#include "screen_capture_win.h"
#include "scene/drawing_seams.h"
#include "scene/scalers.h"
#include "tools/demo_art/demo_art.h"
#include "tools/qxasm/asm.h"

namespace {

// The picture seam's frame: seed everywhere, changeSeed inside the change.
std::vector<uint32_t> Picture(int32_t w, int32_t h, uint32_t seed, const RECT* change = nullptr,
                              uint32_t changeSeed = 0) {
  std::vector<uint32_t> px((size_t)w * (h + 1) + 1, 0);  // with the spare row and pixel
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      bool changed = change && x >= change->left && x < change->right && y >= change->top && y < change->bottom;
      px[(size_t)y * w + x] = SeamPicturePixel(x, y, changed ? changeSeed : seed);
    }
  return px;
}

// Differences of a capture against the expected pixels (alpha ignored),
// with the first one described.
size_t Differences(const Capture& c, const std::vector<uint32_t>& want, int32_t w, int32_t h, std::string* first) {
  if (c.width != w || c.height != h) {
    *first = "client " + std::to_string(c.width) + "x" + std::to_string(c.height);
    return (size_t)-1;
  }
  size_t n = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t got = c.rgb[(size_t)y * w + x], exp = want[(size_t)y * w + x] & 0xFFFFFFu;
      if (got != exp && n++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d,%d) shows %06X, frame has %06X", (int)x, (int)y, (unsigned)got,
                      (unsigned)exp);
        *first = text;
      }
    }
  return n;
}

// Polls the client area until it equals want (the presentation runs on the
// program's own time); the last difference count when it never does.
size_t WaitForPicture(HWND w, const std::vector<uint32_t>& want, int32_t width, int32_t height, DWORD timeoutMs,
                      std::string* first) {
  DWORD t0 = GetTickCount();
  size_t n;
  do {
    n = Differences(CaptureClient(w), want, width, height, first);
    if (n == 0) return 0;
    Sleep(50);
  } while (GetTickCount() - t0 < timeoutMs);
  return n;
}

// The frame phases the split names, in the record's order.
const char* const kPhases[] = {"pump", "input", "scripts", "dirty", "drawing", "pacing", "present"};
constexpr int kPhaseCount = (int)(sizeof kPhases / sizeof kPhases[0]);

struct DrawingCounts {
  unsigned long composed = 0, presented = 0, cpuMs = 0, wallMs = 0, threadCpuMs = 0;
  unsigned long phaseUs[kPhaseCount] = {};
  bool found = false, split = false;
};
DrawingCounts ReadCounts(const GameFolder& game) {
  DrawingCounts d;
  auto records = RecordsOfKind(game.Records(), "drawing");
  if (records.size() != 1) return d;
  const char* text = records[0].text.c_str();
  int used = 0;
  int n = std::sscanf(text, "composed=%lu presented=%lu cpu_ms=%lu wall_ms=%lu thread_cpu_ms=%lu%n", &d.composed,
                      &d.presented, &d.cpuMs, &d.wallMs, &d.threadCpuMs, &used);
  d.found = n >= 2;
  if (n < 5) return d;
  d.split = true;
  for (int i = 0; i < kPhaseCount && d.split; ++i) {
    std::string name = std::string(" ") + kPhases[i] + "_us=%lu%n";
    int more = 0;
    d.split = std::sscanf(text + used, name.c_str(), &d.phaseUs[i], &more) == 1;
    used += more;
  }
  return d;
}

// The whole frame is shown on the first paint and again on each activation
// (the window and the application becoming active); other programs' windows
// on the same display take the activation and give it back, or uncover the
// window, a few times more. A window that showed every frame would show it
// hundreds of times.
constexpr unsigned long kWholeShows = 16;

KzbinProgram ProgramOfSize(uint32_t w, uint32_t h) {
  KzbinProgram p = MinimalProgram();
  p.config.width = w;
  p.config.height = h;
  return p;
}

// Frames on the main thread, and on a frame thread of their own (the paint
// then runs while the frame thread waits in its pacing).
void ShowsTheFrameOneToOne(bool threaded) {
  KzbinProgram program = ProgramOfSize(800, 600);
  program.config.threaded = threaded ? 1 : 0;
  const RECT change = {100, 200, 150, 240};
  LiveGame run;
  ASSERT_TRUE(run.Start(std::make_unique<GameFolder>(program), RunOptions().Env({{"KZ_TEST_NO_SCRIPTS", "1"},
                                                                                 {"KZ_TEST_PICTURE", "7"},
                                                                                 {"KZ_TEST_PICTURE_CHANGE", "150,100,200,50,40,8"},
                                                                                 {"KZ_TEST_EXIT_FRAME", "420"}})));
  ASSERT_TRUE(run.WaitForWindow(10000));
  HWND w = run.window();
  std::string first;
  // Before frame 150 the picture, after it the picture with the changed
  // part: each is shown exactly once it is drawn.
  EXPECT_EQ(WaitForPicture(w, Picture(800, 600, 7), 800, 600, 2000, &first), 0u) << first;
  EXPECT_EQ(WaitForPicture(w, Picture(800, 600, 7, &change, 8), 800, 600, 6000, &first), 0u) << first;
  ASSERT_TRUE(run.WaitForEnd(15000));
  EXPECT_EQ(run.exitCode(), 0u);
  // Composed: the whole frame once, then the changed part. Presented: the
  // whole frame (again on activation) and the part.
  DrawingCounts d = ReadCounts(run.game());
  ASSERT_TRUE(d.found);
  EXPECT_EQ(d.composed, 800ul * 600 + 50 * 40);
  EXPECT_GE(d.presented, 800ul * 600 + 50 * 40);
  EXPECT_LE(d.presented, kWholeShows * 800 * 600 + 50 * 40);
}

TEST(ScenePresent, WindowShowsTheComposedFrameOneToOneAndAfterAPartialChange) { ShowsTheFrameOneToOne(false); }
TEST(ScenePresent, AFrameThreadShowsTheSameFrames) { ShowsTheFrameOneToOne(true); }

// Changes along the bottom row, where the source rows of a top-down bitmap
// are counted from the bottom: on the left edge (copied with the columns'
// whole height) and elsewhere.
TEST(ScenePresent, ChangesOnTheBottomRowLandInTheirRows) {
  const RECT cases[] = {{0, 560, 40, 600}, {700, 580, 800, 600}, {0, 0, 800, 1}};
  for (const RECT& change : cases) {
    char shape[64];
    std::snprintf(shape, sizeof shape, "60,%d,%d,%d,%d,9", (int)change.left, (int)change.top,
                  (int)(change.right - change.left), (int)(change.bottom - change.top));
    LiveGame run;
    ASSERT_TRUE(run.Start(std::make_unique<GameFolder>(ProgramOfSize(800, 600)),
                          RunOptions().Env({{"KZ_TEST_NO_SCRIPTS", "1"}, {"KZ_TEST_PICTURE", "4"},
                                            {"KZ_TEST_PICTURE_CHANGE", shape}})));
    ASSERT_TRUE(run.WaitForWindow(10000));
    std::string first;
    EXPECT_EQ(WaitForPicture(run.window(), Picture(800, 600, 4, &change, 9), 800, 600, 8000, &first), 0u)
        << shape << ": " << first;
    ASSERT_TRUE(run.Close(10000));
  }
}

TEST(ScenePresent, ALargerWindowShowsTheScalersOutput) {
  LiveGame run;
  ASSERT_TRUE(run.Start(std::make_unique<GameFolder>(ProgramOfSize(400, 300)),
                        RunOptions().Env({{"KZ_TEST_NO_SCRIPTS", "1"}, {"KZ_TEST_PICTURE", "11"}})));
  ASSERT_TRUE(run.WaitForWindow(10000));
  HWND w = run.window();
  std::vector<uint32_t> frame = Picture(400, 300, 11);
  std::string first;
  EXPECT_EQ(WaitForPicture(w, frame, 400, 300, 3000, &first), 0u) << first;
  // Same aspect, so the window keeps this client size.
  RECT r;
  ASSERT_TRUE(GetWindowRect(w, &r));
  ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, 600, 450, SWP_NOZORDER | SWP_NOACTIVATE));
  std::vector<uint32_t> scaled(600 * 450);
  StretchImageB(scaled.data(), frame.data(), 0, 0, 39900, 29900, 0, 0, 400, 300, 60000, 45000);
  EXPECT_EQ(WaitForPicture(w, scaled, 600, 450, 5000, &first), 0u) << first;
  ASSERT_TRUE(run.Close(10000));
  EXPECT_EQ(run.exitCode(), 0u);
}

// A static 1280 x 720 scene at 60 frames per second: drawn and shown once,
// then nothing. The process's own CPU time over the quiet frames (from frame
// 61 to the last) is printed as a figure; QX_IDLE_SECONDS sets how long
// they run (3 s by default).
TEST(ScenePresent, AStaticSceneCostsNextToNothing) {
  int seconds = 3;
  if (const char* v = std::getenv("QX_IDLE_SECONDS")) seconds = std::max(1, std::atoi(v));
  LiveGame run;
  ASSERT_TRUE(run.Start(std::make_unique<GameFolder>(ProgramOfSize(1280, 720)),
                        RunOptions().Env({{"KZ_TEST_NO_SCRIPTS", "1"},
                                          {"KZ_TEST_PICTURE", "3"},
                                          {"KZ_TEST_EXIT_FRAME", std::to_string(61 + 60 * seconds)}})));
  ASSERT_TRUE(run.WaitForWindow(10000));
  ASSERT_TRUE(run.WaitForEnd((DWORD)(seconds + 20) * 1000));
  EXPECT_EQ(run.exitCode(), 0u);
  DrawingCounts d = ReadCounts(run.game());
  ASSERT_TRUE(d.found);
  ASSERT_GT(d.wallMs, 0ul);
  std::printf("figure idle_cpu_percent %.2f\n", 100.0 * d.cpuMs / d.wallMs);
  // Where it goes: the thread that runs the frames against the others (the
  // sound, the drawing workers, the system's), and the frames' own time by
  // phase (clock time, so on a busy machine it counts the waits for
  // a processor as well).
  ASSERT_TRUE(d.split);
  std::printf("figure idle_split_frame_thread_percent %.2f\n", 100.0 * d.threadCpuMs / d.wallMs);
  std::printf("figure idle_split_other_threads_percent %.2f\n",
              100.0 * ((double)d.cpuMs - (double)d.threadCpuMs) / d.wallMs);
  for (int i = 0; i < kPhaseCount; ++i)
    std::printf("figure idle_split_%s_percent %.3f\n", kPhases[i], 0.1 * d.phaseUs[i] / d.wallMs);
  EXPECT_EQ(d.composed, 1280ul * 720);
  EXPECT_LE(d.presented, kWholeShows * 1280 * 720);
}

// A 64 x 32 layer moving one pixel a frame: each frame recomposes and shows
// its old and new place, not the window.
TEST(ScenePresent, ASmallMovingLayerCostsItsOwnArea) {
  // Slow frames are skipped and the next draws two steps: the bounds hold
  // only at real speed.
  QX_SKIP_WHEN_EMULATED();
  const unsigned long frames = 120;
  LiveGame run;
  ASSERT_TRUE(run.Start(std::make_unique<GameFolder>(ProgramOfSize(1280, 720)),
                        RunOptions().Env({{"KZ_TEST_NO_SCRIPTS", "1"},
                                          {"KZ_TEST_PICTURE", "5"},
                                          {"KZ_TEST_MOVER", "64,32"},
                                          {"KZ_TEST_EXIT_FRAME", std::to_string(frames)}})));
  ASSERT_TRUE(run.WaitForWindow(10000));
  ASSERT_TRUE(run.WaitForEnd(15000));
  EXPECT_EQ(run.exitCode(), 0u);
  DrawingCounts d = ReadCounts(run.game());
  ASSERT_TRUE(d.found);
  const unsigned long window = 1280ul * 720, step = 65ul * 32;
  EXPECT_GE(d.composed, window + (frames - 3) * step);
  // A skipped frame makes the next one draw two steps at once.
  EXPECT_LE(d.composed, window + frames * 2 * step);
  EXPECT_LE(d.presented, kWholeShows * window + frames * 2 * step);
  std::printf("moving 64x32 layer: %lu pixels composed and %lu presented a frame\n",
              (d.composed - window) / (frames - 2), (d.presented - 3 * window) / (frames - 2));
}

// The sample game, held still on its title screen after five seconds (its
// opening movie lasts three): the window shows its frame exactly, and the
// capture is left in the test results as sample_game.bmp.
TEST(SampleGame, ShowsItsFrameAndLeavesAScreenshot) {
  // Frames come at 60 a second at most: frame 300 is past the movie.
  LiveGame run;
  ASSERT_TRUE(run.Start(SampleGame(), RunOptions().Env({{"KZ_TEST_HOLD_FRAME", "300"}})));
  ASSERT_TRUE(run.WaitForWindow(10000));
  unsigned crc = 0;
  int width = 0, height = 0;
  run.WaitForLog(
      [&](const std::vector<TestLogRecord>& log) {
        auto frames = RecordsOfKind(log, "frame");
        return !frames.empty() &&
               std::sscanf(frames[0].text.c_str(), "crc=%X width=%d height=%d", &crc, &width, &height) == 3;
      },
      60000);
  ASSERT_GT(width, 0) << "no frame record";
  Capture shot;
  unsigned shown = 0;
  for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < 5000; Sleep(50)) {
    shot = run.Screenshot();
    shown = Crc32(shot.rgb.data(), shot.rgb.size() * 4);
    if (shot.width == width && shot.height == height && shown == crc) break;
  }
  EXPECT_EQ(shot.width, width);
  EXPECT_EQ(shot.height, height);
  EXPECT_EQ(shown, crc) << "the window does not show the frame";
  EXPECT_TRUE(SaveBmp(shot, BinaryDir() + "/test-results/sample_game.bmp"));
  ASSERT_TRUE(run.Close(10000));
}

}  // namespace
