// The presentation size by scaling mode, the centring offset, the
// full-screen display-mode choice and the runs a window shape is made of.
#include <gtest/gtest.h>

#include <vector>

#include "core/screen_layout.h"

namespace {

struct LayoutCase {
  const char* what;
  uint8_t mode;
  bool maximised;
  int32_t lw, lh, cw, ch, dw, dh;
  int32_t w, h;
  uint8_t kind;
};

TEST(ScreenLayout, PresentationSizeByScalingMode) {
  const LayoutCase cases[] = {
      {"fit, wide client", 1, false, 800, 600, 1600, 900, 1920, 1080, 1200, 900, kLayoutFitHeight},
      {"fill, wide client", 2, false, 800, 600, 1600, 900, 1920, 1080, 1600, 1200, kLayoutFitWidth},
      {"stretch", 3, false, 800, 600, 1600, 900, 1920, 1080, 1600, 900, kLayoutStretched},
      {"unscaled", 0, false, 800, 600, 1600, 900, 1920, 1080, 800, 600, kLayoutUnscaled},
      {"fit, tall client", 1, false, 800, 600, 1000, 1000, 1920, 1080, 1000, 750, kLayoutFitWidth},
      {"fill, tall client", 2, false, 800, 600, 1000, 1000, 1920, 1080, 1333, 1000, kLayoutFitHeight},
      {"maximised fits whatever the mode", 3, true, 800, 600, 1600, 900, 1920, 1080, 1200, 900, kLayoutFitHeight},
      {"exact aspect is height-bound", 1, false, 640, 480, 1280, 960, 1920, 1080, 1280, 960, kLayoutFitHeight},
      {"larger than the desktop: half of it", 3, false, 800, 600, 2000, 900, 1920, 1080, 960, 540,
       kLayoutStretched},
      {"unscaled larger than the desktop", 0, false, 4000, 3000, 800, 600, 1920, 1080, 960, 540, kLayoutUnscaled},
      {"fill may exceed the desktop", 2, false, 800, 600, 1920, 1080, 1920, 1080, 1920, 1440, kLayoutFitWidth},
  };
  for (const LayoutCase& c : cases) {
    ScreenLayout got = ComputeScreenLayout(c.mode, c.maximised, c.lw, c.lh, c.cw, c.ch, c.dw, c.dh, {7, 9, 0});
    EXPECT_EQ(got.width, c.w) << c.what;
    EXPECT_EQ(got.height, c.h) << c.what;
    EXPECT_EQ(got.kind, c.kind) << c.what;
  }
}

TEST(ScreenLayout, ZeroLogicalSideNeverDividesByZero) {
  // The comparison takes a zero logical width as 1; a division by a zero
  // side keeps the previous value of that side.
  ScreenLayout got = ComputeScreenLayout(1, false, 0, 600, 1600, 900, 1920, 1080, {7, 9, 0});
  EXPECT_EQ(got.kind, kLayoutFitHeight);
  EXPECT_EQ(got.width, 0);
  EXPECT_EQ(got.height, 900);
  got = ComputeScreenLayout(2, false, 0, 600, 1600, 900, 1920, 1080, {7, 9, 0});
  EXPECT_EQ(got.kind, kLayoutFitWidth);
  EXPECT_EQ(got.width, 1600);
  EXPECT_EQ(got.height, 9);
  got = ComputeScreenLayout(1, false, 800, 0, 1600, 0, 1920, 1080, {7, 9, 0});
  EXPECT_EQ(got.kind, kLayoutFitHeight);
  EXPECT_EQ(got.width, 7);
  EXPECT_EQ(got.height, 0);
  got = ComputeScreenLayout(1, false, 800, 0, 1600, 900, 1920, 1080, {7, 9, 0});
  EXPECT_EQ(got.kind, kLayoutFitWidth);
  EXPECT_EQ(got.width, 1600);
  EXPECT_EQ(got.height, 0);
}

TEST(ScreenLayout, CentringOffset) {
  int32_t ox = -1, oy = -1;
  CentringOffset(1600, 900, 1200, 900, &ox, &oy);
  EXPECT_EQ(ox, 200);
  EXPECT_EQ(oy, 0);
  CentringOffset(1000, 1001, 1000, 750, &ox, &oy);
  EXPECT_EQ(ox, 0);
  EXPECT_EQ(oy, 125);
}

TEST(ScreenLayout, FullScreenModeSearch) {
  const std::vector<DisplayModeEntry> modes = {
      {1920, 1080, 32}, {1280, 720, 32}, {854, 480, 32},  {960, 540, 32},  {640, 480, 32},
      {800, 600, 32},   {1280, 720, 16}, {640, 360, 32},  {1366, 768, 32}, {960, 540, 16},
  };
  struct Case {
    const char* what;
    int32_t dw, dh, lw, lh, depth;
    int expected;  // index into modes, -1 none
  };
  const Case cases[] = {
      // 854 x 480 is 1779 in thousandths, the desktop 1777: only the exact
      // integer ratio counts, so 960 x 540 is the smallest 16:9 holder.
      {"16:9 desktop, 640x480 screen", 1920, 1080, 640, 480, 32, 3},
      {"the depth must match", 1920, 1080, 640, 480, 16, 9},
      {"4:3 desktop", 1024, 768, 640, 480, 32, 4},
      {"4:3 desktop, screen above 640x480", 1024, 768, 700, 500, 32, 5},
      {"nothing holds the screen", 1920, 1080, 2000, 1200, 32, -1},
      {"smaller screen picks the smallest", 1920, 1080, 600, 300, 32, 7},
      {"zero desktop height", 1920, 0, 640, 480, 32, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseFullScreenMode(modes.data(), (int)modes.size(), c.dw, c.dh, c.lw, c.lh, c.depth), c.expected)
        << c.what;
  EXPECT_EQ(FindExactDisplayMode(modes.data(), (int)modes.size(), 1280, 720, 16), 6);
  EXPECT_EQ(FindExactDisplayMode(modes.data(), (int)modes.size(), 1280, 721, 32), -1);
}

TEST(ScreenLayout, ShapeRunsFromNonBlackPixels) {
  const uint32_t K = 0xFF000000, W = 0xFFFFFFFF, R = 0xFF010000;
  // 5 x 3, stride 6 (the spare column must never be read as a pixel).
  const uint32_t image[] = {
      K, W, W, K, R, W,  //
      K, K, K, K, K, W,  //
      W, W, W, W, W, K,  //
  };
  ShapeRun runs[kShapeRunLimit];
  ASSERT_EQ(BuildShapeRuns(image, 5, 3, 6, runs), 3);
  EXPECT_EQ(runs[0].left, 1);
  EXPECT_EQ(runs[0].right, 3);
  EXPECT_EQ(runs[0].top, 0);
  EXPECT_EQ(runs[0].bottom, 1);
  EXPECT_EQ(runs[1].left, 4);
  EXPECT_EQ(runs[1].right, 5);
  EXPECT_EQ(runs[2].left, 0);
  EXPECT_EQ(runs[2].right, 5);
  EXPECT_EQ(runs[2].top, 2);
  // All black: no run at all (the window becomes invisible).
  const uint32_t black[4] = {K, K, K, K};
  EXPECT_EQ(BuildShapeRuns(black, 2, 2, 2, runs), 0);
}

TEST(ScreenLayout, ShapeRunLimit) {
  // Alternating pixels: one run per two columns.
  auto runsFor = [](int32_t rows) {
    std::vector<uint32_t> img((size_t)rows * 4);
    for (int32_t y = 0; y < rows; ++y) {
      img[(size_t)y * 4 + 0] = 0xFFFFFFFF;
      img[(size_t)y * 4 + 2] = 0xFFFFFFFF;
    }
    static ShapeRun runs[kShapeRunLimit];
    return BuildShapeRuns(img.data(), 4, rows, 4, runs);
  };
  EXPECT_EQ(runsFor(999), 1998);
  EXPECT_EQ(runsFor(1000), -1);  // 2000 runs
}

}  // namespace
