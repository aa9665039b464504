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
  // 5 x 4, stride 6 (the spare column must never be read as a pixel); the
  // last row repeats the one above and extends its run.
  const uint32_t image[] = {
      K, W, W, K, R, W,  //
      K, K, K, K, K, W,  //
      W, W, W, W, W, K,  //
      W, W, W, W, W, K,  //
  };
  ShapeRunList runs = {};
  ASSERT_EQ(BuildShapeRuns(image, 5, 4, 6, &runs), 3);
  EXPECT_EQ(runs.runs[0].left, 1);
  EXPECT_EQ(runs.runs[0].right, 3);
  EXPECT_EQ(runs.runs[0].top, 0);
  EXPECT_EQ(runs.runs[0].bottom, 1);
  EXPECT_EQ(runs.runs[1].left, 4);
  EXPECT_EQ(runs.runs[1].right, 5);
  EXPECT_EQ(runs.runs[2].left, 0);
  EXPECT_EQ(runs.runs[2].right, 5);
  EXPECT_EQ(runs.runs[2].top, 2);
  EXPECT_EQ(runs.runs[2].bottom, 4);
  // All black: no run at all (the window becomes invisible).
  const uint32_t black[4] = {K, K, K, K};
  EXPECT_EQ(BuildShapeRuns(black, 2, 2, 2, &runs), 0);
  FreeShapeRuns(&runs);
}

// Every pixel model of a shape against its runs: each pixel is covered by
// exactly one run when it is not black, by none when it is.
void ExpectRunsCover(const std::vector<uint32_t>& img, int32_t w, int32_t h, const ShapeRunList& runs) {
  std::vector<uint8_t> cover((size_t)w * h);
  for (int64_t k = 0; k < runs.count; ++k) {
    const ShapeRun& r = runs.runs[k];
    ASSERT_TRUE(r.left >= 0 && r.right <= w && r.top >= 0 && r.bottom <= h && r.left < r.right && r.top < r.bottom);
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) ++cover[(size_t)y * w + x];
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      ASSERT_EQ(cover[(size_t)y * w + x], (img[(size_t)y * w + x] & 0xFFFFFF) ? 1 : 0) << x << "," << y;
}

TEST(ScreenLayout, ShapesOfEverySizeUpToTheLargest) {
  struct Case {
    const char* what;
    int32_t w, h;
    uint32_t (*pixel)(int32_t x, int32_t y);
    int64_t runs;  // expected count
  };
  const Case cases[] = {
      {"one pixel", 1, 1, [](int32_t, int32_t) { return 0xFFFFFFFFu; }, 1},
      {"opaque 2000 rows", 4, 2000, [](int32_t, int32_t) { return 0xFFFFFFFFu; }, 1},
      {"opaque 8192 rows", 16, 8192, [](int32_t, int32_t) { return 0xFF102030u; }, 1},
      {"opaque 8192 wide", 8192, 3, [](int32_t, int32_t) { return 0xFF000001u; }, 1},
      // Four runs a row whose places change every row: none merged.
      {"3000 changing rows", 8, 3000, [](int32_t x, int32_t y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; },
       12000},
      // Bands of 10 equal rows merge into one run per band and column run.
      {"bands", 16, 2500, [](int32_t x, int32_t y) { return (y / 10 + x / 4) % 2 ? 0xFFFFFFFFu : 0xFF000000u; },
       500},
      {"all black", 64, 2100, [](int32_t, int32_t) { return 0xFF000000u; }, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> img((size_t)c.w * c.h);
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) img[(size_t)y * c.w + x] = c.pixel(x, y);
    ShapeRunList runs = {};
    EXPECT_EQ(BuildShapeRuns(img.data(), c.w, c.h, c.w, &runs), c.runs) << c.what;
    ExpectRunsCover(img, c.w, c.h, runs);
    if (c.runs == 1) {
      EXPECT_EQ(runs.runs[0].left, 0) << c.what;
      EXPECT_EQ(runs.runs[0].top, 0) << c.what;
      EXPECT_EQ(runs.runs[0].right, c.w) << c.what;
      EXPECT_EQ(runs.runs[0].bottom, c.h) << c.what;
    }
    FreeShapeRuns(&runs);
  }
}

}  // namespace
