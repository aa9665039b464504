// Full screen and back end to end, once per scaling mode (the user
// settings' word 7): the real quelix.exe shows a white 64 x 32 picture at
// the top-left of its 320 x 240 screen and switches to full screen through
// the window command (tests/e2e/scripts/full_screen.qxa). From outside the
// test checks the borderless popup covering the monitor, where the picture
// lands on the screen (the presentation size and its centring offset), and
// that a click on the picture reaches the script at its logical position;
// then the window's frame and rectangle after going back.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_live_win.h"
#include "screen_capture_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "window_probe_win.h"

namespace {

struct ModeCase {
  const char* name;
  uint32_t word;  // the settings file's value
  // The presentation size of 320 x 240 on the monitor.
  int (*width)(int mw, int mh);
  int (*height)(int mw, int mh);
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// The bounding box of the bright pixels of a capture (right, bottom
// exclusive); empty when there are none.
RECT WhiteBox(const Capture& c) {
  RECT r = {c.width, c.height, 0, 0};
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      // Bright in every channel: the scalers blend the picture's edges.
      if (((c.rgb[(size_t)y * c.width + x] >> 16) & 0xFF) >= 0x80 && ((c.rgb[(size_t)y * c.width + x] >> 8) & 0xFF) >= 0x80 &&
          (c.rgb[(size_t)y * c.width + x] & 0xFF) >= 0x80) {
        if (x < r.left) r.left = x;
        if (y < r.top) r.top = y;
        if (x + 1 > r.right) r.right = x + 1;
        if (y + 1 > r.bottom) r.bottom = y + 1;
      }
  return r;
}

class WindowFullScreenE2E : public ::testing::TestWithParam<ModeCase> {};

TEST_P(WindowFullScreenE2E, PictureAndClickFollowTheScalingMode) {
  const ModeCase& c = GetParam();
  GameRecipe recipe = ScriptGame(ReadFileBytes(SourceDir() + "\\tests\\e2e\\scripts\\full_screen.qxa"));
  std::string settings(128, '\0');
  std::memcpy(&settings[7 * 4], &c.word, 4);
  recipe.files = {{"kzcfg.dat", settings}};
  LiveGame run;
  ASSERT_TRUE(run.Start(recipe));
  ASSERT_TRUE(run.WaitForWindow(10000));
  const GameFolder& game = run.game();
  HWND w = run.window();
  RECT windowed;
  ASSERT_TRUE(GetWindowRect(w, &windowed));
  const LONG windowedStyle = GetWindowLongA(w, GWL_STYLE), windowedEx = GetWindowLongA(w, GWL_EXSTYLE);
  const int mw = GetSystemMetrics(SM_CXSCREEN), mh = GetSystemMetrics(SM_CYSCREEN);
  DWORD start = GetTickCount();
  while (!(GetWindowLongA(w, GWL_STYLE) & WS_POPUP) && GetTickCount() - start < 5000) Sleep(50);
  LONG style = GetWindowLongA(w, GWL_STYLE);
  ASSERT_TRUE(style & WS_POPUP) << DescribeRecords(game.Records());
  EXPECT_EQ(style & WS_CAPTION, 0);
  EXPECT_EQ(style & WS_THICKFRAME, 0);
  // The popup is moved over the monitor once the display mode is set.
  RECT full;
  start = GetTickCount();
  do {
    Sleep(50);
    GetWindowRect(w, &full);
  } while (full.right - full.left != mw && GetTickCount() - start < 3000);
  EXPECT_EQ(full.left, 0);
  EXPECT_EQ(full.top, 0);
  EXPECT_EQ(full.right, mw);
  EXPECT_EQ(full.bottom, mh);

  // The picture: 64 x 32 of 320 x 240 scaled to the presentation size and
  // centred in the monitor.
  const int pw = c.width(mw, mh), ph = c.height(mw, mh);
  const int ox = (mw - pw) / 2, oy = (mh - ph) / 2;
  RECT want = {ox < 0 ? 0 : ox, oy < 0 ? 0 : oy, ox + 64 * pw / 320, oy + 32 * ph / 240};
  Capture shot;
  RECT got = {};
  SetForegroundWindow(w);
  start = GetTickCount();
  do {
    Sleep(100);
    shot = CaptureClient(w);
    got = WhiteBox(shot);
  } while ((std::abs(got.left - want.left) > 2 || std::abs(got.right - want.right) > 2 ||
            std::abs(got.top - want.top) > 2 || std::abs(got.bottom - want.bottom) > 2) &&
           GetTickCount() - start < 5000);
  SaveBmp(shot, BinaryDir() + "\\test-results\\full-screen-" + c.name + ".bmp");
  EXPECT_NEAR(got.left, want.left, 2);
  EXPECT_NEAR(got.top, want.top, 2);
  EXPECT_NEAR(got.right, want.right, 2);
  EXPECT_NEAR(got.bottom, want.bottom, 2);

  // A click on the picture's logical (40, 20).
  ClickAt(POINT{ox + 40 * pw / 320, oy + 20 * ph / 240});

  // Back to windowed mode: the rectangle and the styles return.
  RECT back = {};
  start = GetTickCount();
  do {
    Sleep(50);
    GetWindowRect(w, &back);
  } while (!EqualRect(&back, &windowed) && GetTickCount() - start < 5000);
  EXPECT_TRUE(EqualRect(&back, &windowed)) << back.left << "," << back.top << "," << back.right << ","
                                           << back.bottom;
  EXPECT_EQ(GetWindowLongA(w, GWL_STYLE), windowedStyle);
  EXPECT_EQ(GetWindowLongA(w, GWL_EXSTYLE), windowedEx);
  Capture windowShot = CaptureClient(w);
  SaveBmp(windowShot, BinaryDir() + "\\test-results\\full-screen-" + c.name + "-back.bmp");

  ASSERT_TRUE(run.WaitForEnd(15000));
  std::vector<TestLogRecord> dialogs = RecordsOfKind(game.Records(), "dialog");
  ASSERT_EQ(dialogs.size(), 1u) << DescribeRecords(game.Records());
  const std::string& text = dialogs[0].text;
  ASSERT_NE(text.find("DONE_"), std::string::npos) << text;
  std::vector<long long> fs = ListNumbersAfter(text, "FS");
  ASSERT_EQ(fs.size(), 3u) << text;
  EXPECT_EQ(fs[0], 1) << text;
  EXPECT_EQ(fs[1], mw) << text;
  EXPECT_EQ(fs[2], mh) << text;
  std::vector<long long> click = ListNumbersAfter(text, "CLICK");
  ASSERT_EQ(click.size(), 2u) << text;
  EXPECT_NEAR(click[0], 40, 1) << text;
  EXPECT_NEAR(click[1], 20, 1) << text;
  std::vector<long long> win = ListNumbersAfter(text, "WIN");
  ASSERT_EQ(win.size(), 3u) << text;
  EXPECT_EQ(win[0], 0) << text;
  EXPECT_EQ(win[1], 320) << text;
  EXPECT_EQ(win[2], 240) << text;
}

// 320 x 240 on mw x mh; the fits compare as the engine does.
int FitW(int mw, int mh) { return mh <= 240.0 * mw / 320 ? 320 * mh / 240 : mw; }
int FitH(int mw, int mh) { return mh <= 240.0 * mw / 320 ? mh : 240 * mw / 320; }
int FillW(int mw, int mh) { return mh <= 240.0 * mw / 320 ? mw : 320 * mh / 240; }
int FillH(int mw, int mh) { return mh <= 240.0 * mw / 320 ? 240 * mw / 320 : mh; }
int MonW(int mw, int) { return mw; }
int MonH(int, int mh) { return mh; }
int LogW(int, int) { return 320; }
int LogH(int, int) { return 240; }

INSTANTIATE_TEST_SUITE_P(Modes, WindowFullScreenE2E,
                         ::testing::Values(ModeCase{"fit", 0, FitW, FitH}, ModeCase{"fill", 1, FillW, FillH},
                                           ModeCase{"stretch", 2, MonW, MonH}, ModeCase{"unscaled", 3, LogW, LogH}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

}  // namespace
