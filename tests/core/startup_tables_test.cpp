// Start-up tables: the OS code of a Windows build, the argument slots, and
// the presentation size and buffer limits.
#include <gtest/gtest.h>
#include <cstring>
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/os_code.h"
#include "core/startup_state.h"
#include "core/window_geometry.h"

// The lookup takes exact build numbers: 7600 gives 80 while its neighbour 7601 gives 255, the code
// of an unlisted build. The high bits count too, so 0x040003B6, whose low 16 bits are 950, gives
// 255 and not 1.
TEST(StartupTables, OsCodeOfEachBuild) {
  struct Case {
    uint32_t build;
    uint8_t code;
  } cases[] = {{950, 1},    {1111, 2},  {1212, 3},  {1214, 4},  {1057, 12}, {1381, 13}, {1998, 20},
               {2222, 21},  {3000, 30}, {2195, 40}, {2211, 45}, {2257, 45}, {2600, 50}, {3790, 60},
               {5219, 65},  {5743, 65}, {6000, 70}, {6002, 70}, {6801, 80}, {7600, 80}, {8158, 90},
               {9200, 90},  {9374, 91}, {9600, 91}, {0, 255},   {7601, 255}, {0x040003B6, 255},
               {19041, 255}};
  for (const Case& c : cases) EXPECT_EQ(c.code, OsCodeForBuild(c.build)) << c.build;
  for (uint32_t b : {950u, 1111u, 1212u, 1214u, 1057u, 1381u}) EXPECT_TRUE(IsRefusedOsCode(OsCodeForBuild(b)));
  for (uint32_t b : {1998u, 2600u, 7600u, 12345u}) EXPECT_FALSE(IsRefusedOsCode(OsCodeForBuild(b)));
  // Unlisted builds get touch, composition and the D3DX assumption.
  EXPECT_TRUE(OsHasTouch(255));
  EXPECT_TRUE(OsAllowsComposition(255));
  EXPECT_FALSE(OsHasTouch(70));
  EXPECT_TRUE(OsAllowsComposition(65));
}

TEST(StartupTables, ArgumentSlots) {
  const char* none[] = {"game.exe"};
  CopyArgumentSlots(1, none);
  // The count leaves out the program name in slot 0, so an argc of 1 gives 0.
  EXPECT_EQ(0, g_ArgumentCount);
  EXPECT_STREQ("game.exe", g_ArgumentSlots[0]);
  for (int i = 1; i < kArgumentSlots; ++i) EXPECT_STREQ("", g_ArgumentSlots[i]);
  const char* many[] = {"game.exe", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  CopyArgumentSlots(11, many);
  // Ten arguments follow the program name, but the count stops at 8: slot 8 holds "h", and "i" and
  // "j" are dropped.
  EXPECT_EQ(8, g_ArgumentCount);
  EXPECT_STREQ("h", g_ArgumentSlots[8]);
  const char* info[] = {"game.exe", "/InFo"};
  CopyArgumentSlots(2, info);
  EXPECT_TRUE(ArgumentOneIs("/info"));
  EXPECT_FALSE(ArgumentOneIs("/kzcfg"));
}

TEST(StartupTables, PresentationSizeAndBufferLimits) {
  int32_t w, h;
  // 1920 x 1080 does not fit in 1280 x 1024, so the result is half of the latter, 640 x 512; 800 x
  // 600 fits and is kept.
  ComputePresentationSize(1920, 1080, 1280, 1024, &w, &h);
  EXPECT_EQ(640, w);
  EXPECT_EQ(512, h);
  ComputePresentationSize(800, 600, 1280, 1024, &w, &h);
  EXPECT_EQ(800, w);
  EXPECT_EQ(600, h);
  // Both sides are checked, and the size is computed in 64 bits.
  EXPECT_TRUE(ScreenSizeValid(8192, 8192));
  EXPECT_FALSE(ScreenSizeValid(8193, 16));
  EXPECT_FALSE(ScreenSizeValid(640, 8193));
  EXPECT_FALSE(ScreenSizeValid(640, -1));
  EXPECT_FALSE(ScreenSizeValid(0, 480));
  EXPECT_EQ(4LL * 8192 * 8193 + 4, FrameBufferBytes(8192, 8192));
  // The size takes in one row more than the height, and 4 further bytes: 4 * 640 * 481 + 4 =
  // 1231364.
  EXPECT_EQ(4LL * 640 * 481 + 4, FrameBufferBytes(640, 480));

  ResetErrorReportState();
  // The flag is global, so it is cleared first; the 1 found below can then only come from the
  // refused allocation.
  g_StopFlag = 0;
  EXPECT_EQ(1, AllocPresentationBuffer(640, 1000000));
  EXPECT_EQ(nullptr, g_PresentationBuffer);
  EXPECT_EQ(1, g_StopFlag) << "a refused size is fatal";
  g_StopFlag = 0;
  EXPECT_EQ(0, AllocPresentationBuffer(64, 48));
  EXPECT_NE(nullptr, g_PresentationBuffer);
  ResetErrorReportState();
}

TEST(StartupTables, AspectKeepingResizes) {
  int32_t w = 0, h = 0;
  // A minimised (or collapsed) client changes nothing.
  EXPECT_FALSE(FitClientToAspect(640, 480, 0, 0, 1280, 1024, &w, &h));
  EXPECT_FALSE(FitClientToAspect(640, 480, -8, 20, 1280, 1024, &w, &h));
  // The height is the tighter side here: 600 * 4 / 3 = 800, which is within the 1000 offered.
  EXPECT_TRUE(FitClientToAspect(640, 480, 1000, 600, 1280, 1024, &w, &h));
  EXPECT_EQ(800, w);
  EXPECT_EQ(600, h);
  EXPECT_TRUE(FitClientToAspect(640, 480, 800, 800, 1280, 1024, &w, &h));
  EXPECT_EQ(800, w);
  EXPECT_EQ(600, h);
  // The 1280 x 1024 limit applies before the client's 3000 x 3000: a width of 1280 at 16:9 gives
  // 1280 * 9 / 16 = 720.
  EXPECT_TRUE(FitClientToAspect(1920, 1080, 3000, 3000, 1280, 1024, &w, &h));
  EXPECT_EQ(1280, w);
  EXPECT_EQ(720, h);
  // Dragging the right edge of a 4:3 window (frame 8 × 30) keeps 4:3.
  SizingRect r = {0, 0, 808, 510};
  // The ratio holds for the client, not the outer frame: 808 - 8 = 800 wide needs 600 high, and
  // adding the 30 of frame puts the bottom at 630.
  KeepAspectWhileSizing(4.0 / 3.0, 2, 8, 30, &r);
  EXPECT_EQ(630, r.bottom);
  SizingRect c = {100, 100, 908, 610};  // top-left corner: 800 × 480 client
  // With this corner dragged, the right and bottom edges stay fixed. The outer height must be 600
  // + 30 = 630, so the top becomes 610 - 630 = -20.
  KeepAspectWhileSizing(4.0 / 3.0, 4, 8, 30, &c);
  EXPECT_EQ(908, c.right);
  EXPECT_EQ(610, c.bottom);
  EXPECT_EQ(-20, c.top) << "the top moves so that the client becomes 800 x 600";
}
