// The sample game's E-mote character seen through the real quelix.exe:
// with KZEmote.dll and emotedriver.dll beside the program the engine keeps
// its Direct3D device, draws the character off screen and reads every frame
// back into the scene's capture layer; without them it draws on the CPU and
// that layer stays clear. The game runs in its auto mode and the script test
// hooks hold the scripts on line 0 just after the character's "blink"
// started; the frames go on drawing. Screenshots of both runs are compared
// by structure: the character's face, in its own colour, where the CPU run
// shows the schoolyard; its eyes closing and opening again while the blink
// runs, and the picture standing still once it has ended. The screenshot of
// the finished blink is left in the test results as scene-emote.bmp.
// A second run has the window maximised, restored, made full screen and
// windowed again while the character blinks (each change re-creates the
// device): the character is still drawn afterwards and blinks again.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capture_pixels_win.h"
#include "e2e_live_win.h"
#include "process_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {

// The sample character (its face 80 x 96 around its origin, the eyes two
// 14 x 12 boxes 20 pixels above it) as the scene places it.
constexpr int kOriginX = 540, kOriginY = 180;
constexpr int kFaceX0 = kOriginX - 40, kFaceY0 = kOriginY - 48, kFaceX1 = kOriginX + 40, kFaceY1 = kOriginY + 48;
constexpr int kEyeX0 = kOriginX - 22, kEyeY0 = kOriginY - 18, kEyeX1 = kOriginX - 12, kEyeY1 = kOriginY - 10;
// The blink lasts 40 frames of 1/60 s.
constexpr DWORD kBlinkMs = 667;

// The face's colour, 0xF0C8A0.
bool FaceInk(uint32_t c) {
  return std::abs(R(c) - 0xF0) <= 12 && std::abs(G(c) - 0xC8) <= 12 && std::abs(B(c) - 0xA0) <= 12;
}

// The mean brightness of the left eye: dark blue when open, the face's
// colour when closed.
int EyeLuma(const Capture& c) {
  int sum = 0, n = 0;
  for (int y = kEyeY0; y < kEyeY1; ++y)
    for (int x = kEyeX0; x < kEyeX1; ++x) sum += Luma(At(c, x, y)), ++n;
  return sum / n;
}

bool SameFace(const Capture& a, const Capture& b) {
  for (int y = kFaceY0 - 4; y < kFaceY1 + 14; ++y)
    for (int x = kFaceX0 - 4; x < kFaceX1 + 4; ++x)
      if (At(a, x, y) != At(b, x, y)) return false;
  return true;
}

// One run of the sample game in its auto mode, held by the script test
// hooks at the first typing stage: line 0, in the script pass that started
// the blink.
struct DemoRun {
  LiveGame live;
  std::vector<Capture> blinking;  // taken one after the other while the blink runs
  Capture ended;                  // after the blink ended, and a moment later
  Capture later;
  std::vector<TestLogRecord> records;
  DWORD exitCode = 999;
};

void StartDemo(bool emoteLibraries, DemoRun* out,
               const EnvList& hooks = {{"KZ_TEST_SET", "1090:0=1"}, {"KZ_TEST_PAUSE", "1091:0=2"}}) {
  std::unique_ptr<GameFolder> game = SampleGame();
  ASSERT_TRUE(game);
  if (emoteLibraries) { ASSERT_TRUE(CopyEmoteLibrariesInto(game->dir())); }
  ASSERT_TRUE(out->live.Start(std::move(game), RunOptions().Env(hooks)));
}

void WaitForTheWindow(DemoRun* r) { ASSERT_TRUE(r->live.WaitForWindow(20000)); }

void WaitForThePause(DemoRun& r) { ASSERT_TRUE(r.live.WaitForRecord("paused", 60000)) << DescribeRecords(r.live.Log()); }

Capture Shot(const DemoRun& r) {
  Capture c = r.live.Screenshot();
  EXPECT_EQ(c.width, 640) << "no client area to capture";
  return c;
}

// The close button asks the quit question; under the test log it is
// answered yes.
void QuitAndWait(DemoRun* r) {
  ASSERT_TRUE(r->live.CloseButton(20000)) << "still running after the quit";
  r->exitCode = r->live.exitCode();
  r->records = r->live.Log();
}

// Every box of a run but the quit question (the fall-back to CPU drawing
// and every failure of the Direct3D set-up announce themselves in one).
std::vector<TestLogRecord> OtherBoxes(const std::vector<TestLogRecord>& records) {
  std::vector<TestLogRecord> boxes;
  for (const TestLogRecord& r : records)
    if ((r.kind == "msgbox" || r.kind == "dialog") && r.text != "終了します。よろしいですか？") boxes.push_back(r);
  return boxes;
}

TEST(DemoEmoteE2E, CharacterDrawnThroughDirect3DBlinksAndStandsStill) {
  // With the E-mote libraries, and then without them.
  DemoRun gpu, cpu;
  StartDemo(true, &gpu);
  if (HasFatalFailure()) return;
  WaitForTheWindow(&gpu);
  if (HasFatalFailure()) return;
  gpu.live.Foreground();
  WaitForThePause(gpu);
  if (HasFatalFailure()) return;
  for (DWORD pausedAt = GetTickCount(); GetTickCount() - pausedAt < kBlinkMs + 300; Sleep(15))
    gpu.blinking.push_back(Shot(gpu));
  Sleep(200);
  gpu.ended = Shot(gpu);
  Sleep(200);
  gpu.later = Shot(gpu);
  QuitAndWait(&gpu);
  if (HasFatalFailure()) return;

  EXPECT_TRUE(SaveBmp(gpu.later, BinaryDir() + "\\test-results\\scene-emote.bmp"));
  EXPECT_EQ(gpu.exitCode, 0u);
  EXPECT_TRUE(OtherBoxes(gpu.records).empty()) << DescribeRecords(gpu.records);
  for (const TestLogRecord& r : gpu.records)
    EXPECT_EQ(r.text.find("CPU描画に移行します"), std::string::npos) << "fell back to CPU drawing";

  // The CPU run is only the picture to compare with; the run ends with the
  // test (its quit is the sample game's own test's).
  StartDemo(false, &cpu);
  if (HasFatalFailure()) return;
  WaitForTheWindow(&cpu);
  if (HasFatalFailure()) return;
  cpu.live.Foreground();
  WaitForThePause(cpu);
  if (HasFatalFailure()) return;
  Sleep(100);
  cpu.later = Shot(cpu);
  cpu.records = cpu.live.Log();
  EXPECT_TRUE(OtherBoxes(cpu.records).empty()) << DescribeRecords(cpu.records);

  // The face in its own colour over most of its box with the libraries,
  // none of it on the CPU, where the capture layer stays clear; nor a face
  // anywhere else.
  const int faceArea = (kFaceX1 - kFaceX0) * (kFaceY1 - kFaceY0);
  EXPECT_GT(Count(gpu.later, kFaceX0, kFaceY0, kFaceX1, kFaceY1, FaceInk), faceArea * 3 / 4);
  EXPECT_EQ(Count(gpu.later, 0, 0, kFaceX0 - 4, 480, FaceInk), 0);
  EXPECT_EQ(Count(cpu.later, kFaceX0, kFaceY0, kFaceX1, kFaceY1, FaceInk), 0);
  // What is around the face is the schoolyard of the CPU run.
  EXPECT_EQ(At(gpu.later, kFaceX0 - 10, kOriginY), At(cpu.later, kFaceX0 - 10, kOriginY));
  EXPECT_EQ(At(gpu.later, kOriginX, kFaceY0 - 10), At(cpu.later, kOriginX, kFaceY0 - 10));

  if (RunIsEmulated()) return;  // what follows judges what a time span shows
  // While the blink runs the eyes close (fade into the face) and open again.
  int closest = 0;
  for (const Capture& c : gpu.blinking) closest = std::max(closest, EyeLuma(c));
  EXPECT_GT(closest, EyeLuma(gpu.later) + 80) << "the eyes never closed in " << gpu.blinking.size() << " screenshots";
  EXPECT_LT(EyeLuma(gpu.blinking.back()), closest - 80) << "the eyes did not open again";
  // Then the character stands still, its eyes open.
  EXPECT_TRUE(SameFace(gpu.ended, gpu.later));
  EXPECT_LT(EyeLuma(gpu.later), 100);
}

// The window changes under the character: the sample game's switch
// v1090[2] has window 0 maximised and restored, then full screen and back,
// while the character blinks at line 1 (each change re-creates the
// Direct3D device); the scripts are held at line 2 just after its blink
// started. The character is still drawn, in its place, and blinks.
TEST(DemoEmoteE2E, CharacterStaysAndBlinksAfterTheWindowChangesSize) {
  DemoRun gpu;
  StartDemo(true, &gpu, {{"KZ_TEST_SET", "1090:0=1,1090:2=1"}, {"KZ_TEST_PAUSE", "1090:3=1"}});
  if (HasFatalFailure()) return;
  WaitForTheWindow(&gpu);
  if (HasFatalFailure()) return;
  gpu.live.Foreground();
  WaitForThePause(gpu);
  if (HasFatalFailure()) return;
  for (DWORD pausedAt = GetTickCount(); GetTickCount() - pausedAt < kBlinkMs + 300; Sleep(15))
    gpu.blinking.push_back(Shot(gpu));
  Sleep(200);
  gpu.ended = Shot(gpu);
  Sleep(200);
  gpu.later = Shot(gpu);
  QuitAndWait(&gpu);
  if (HasFatalFailure()) return;

  EXPECT_TRUE(SaveBmp(gpu.later, BinaryDir() + "\\test-results\\scene-emote-resized.bmp"));
  EXPECT_EQ(gpu.exitCode, 0u);
  EXPECT_TRUE(OtherBoxes(gpu.records).empty()) << DescribeRecords(gpu.records);
  for (const TestLogRecord& r : gpu.records)
    EXPECT_EQ(r.text.find("CPU描画に移行します"), std::string::npos) << "fell back to CPU drawing";
  // The face in its own colour over most of its box, and nowhere else.
  const int faceArea = (kFaceX1 - kFaceX0) * (kFaceY1 - kFaceY0);
  EXPECT_GT(Count(gpu.later, kFaceX0, kFaceY0, kFaceX1, kFaceY1, FaceInk), faceArea * 3 / 4)
      << "the character is gone after the window changed";
  EXPECT_EQ(Count(gpu.later, 0, 0, kFaceX0 - 4, 480, FaceInk), 0);

  if (RunIsEmulated()) return;  // what follows judges what a time span shows
  int closest = 0;
  for (const Capture& c : gpu.blinking) closest = std::max(closest, EyeLuma(c));
  EXPECT_GT(closest, EyeLuma(gpu.later) + 80) << "the eyes never closed in " << gpu.blinking.size() << " screenshots";
  EXPECT_LT(EyeLuma(gpu.blinking.back()), closest - 80) << "the eyes did not open again";
  EXPECT_TRUE(SameFace(gpu.ended, gpu.later));
  EXPECT_LT(EyeLuma(gpu.later), 100);
}

}  // namespace
