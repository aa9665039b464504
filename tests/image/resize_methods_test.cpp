// Resize methods: each kernel against its formula written out here per
// pixel (bicubic taps and weights, the four averaged bilinear samples, the
// two Lanczos passes with mirrored edges), the buffer modes of
// ResizeLayerImage, one-pixel targets, the workers, and the edge cases
// (areas left of or above the image, the spare row, opaque images).
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/startup_state.h"
#include "scene/layer_image.h"
#include "image/resize_methods.h"
#include "drawing_workers_scope.h"
#include "scene/drawing_workers.h"
#include "scene/object_tree.h"
#include "scene/scalers.h"
#include "scene/span_kernels.h"
#include "layer_builders.h"
#include "standing_trees_fixture.h"

namespace {

// A w x h pixel buffer with its spare row and spare pixel, which hold
// `spare` (the kernels must not let it through).
struct Image {
  int32_t w, h;
  std::vector<uint32_t> px;
  Image(int32_t w_, int32_t h_, uint32_t seed, uint32_t spare = 0xA5C3E1F7u, uint32_t alphaOr = 0)
      : w(w_), h(h_), px((size_t)w_ * h_ + w_ + 1, spare) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < (size_t)w * h; ++i) px[i] = rng() | alphaOr;
  }
  uint32_t at(int64_t x, int64_t y) const { return px[(size_t)(y * w + x)]; }
};

int Channel(uint32_t p, int c) { return (int)(p >> (8 * c) & 255); }

// ---------------------------------------------------------------- bicubic
double CubicK(double x) { return x <= 1.0 ? 1 - 2 * x * x + x * x * x : 4 - 8 * x + 5 * x * x - x * x * x; }

std::vector<uint32_t> BicubicReference(const Image& s, int x0, int y0, int x1, int y1, int tw, int th) {
  std::vector<uint32_t> out((size_t)tw * th, 0);
  // Exact 8.8 positions i·span / n, rounded down.
  auto pos = [](int64_t i, int64_t n, int64_t span) { return (int64_t)std::floor((double)(i * 256 * span) / n); };
  for (int j = 0; j < th; ++j) {
    // Rows whose source lies outside stay 0; a negative row before a
    // visible one is skipped, a row at or past H ends the visible rows.
    bool rowOk = true;
    for (int jj = j; jj < th; ++jj)
      if (y0 + (pos(jj, th, y1 - y0 + 1) >> 8) < 0) rowOk = false;
    for (int jj = 0; jj <= j; ++jj)
      if (rowOk && y0 + (pos(jj, th, y1 - y0 + 1) >> 8) >= s.h) rowOk = false;
    if (!rowOk) continue;
    for (int i = 0; i < tw; ++i) {
      bool colOk = true;
      for (int ii = i; ii < tw; ++ii)
        if (x0 + (pos(ii, tw, x1 - x0 + 1) >> 8) < 0) colOk = false;
      for (int ii = 0; ii <= i; ++ii)
        if (colOk && x0 + (pos(ii, tw, x1 - x0 + 1) >> 8) >= s.w) colOk = false;
      if (!colOk) continue;
      int64_t ty = pos(j, th, y1 - y0 + 1), tx = pos(i, tw, x1 - x0 + 1);
      int64_t row = y0 + (ty >> 8), col = x0 + (tx >> 8);
      int fy = (int)(ty & 255), fx = (int)(tx & 255);
      int64_t sum[4] = {0, 0, 0, 0}, weights = 0;
      for (int ky = -1; ky <= 2; ++ky)
        for (int kx = -1; kx <= 2; ++kx) {
          int64_t off = (row + ky) * s.w + col + kx;
          if (off < 0 || off >= (int64_t)s.w * s.h) continue;
          int dv = ky <= 0 ? (ky == 0 ? fy : 256 + fy) : (ky == 1 ? 256 - fy : 512 - fy);
          int dh = kx <= 0 ? (kx == 0 ? fx : 256 + fx) : (kx == 1 ? 256 - fx : 512 - fx);
          int64_t w = (int64_t)(CubicK(dv / 256.0) * 256) * (int64_t)(CubicK(dh / 256.0) * 256) / 256;
          for (int c = 0; c < 4; ++c) sum[c] += Channel(s.px[(size_t)off], c) * w;
          weights += w;
        }
      if (weights == 0) weights = 1;
      uint32_t v = 0;
      for (int c = 0; c < 4; ++c) {
        int64_t q = sum[c] / weights;
        v |= (uint32_t)(q < 0 ? 0 : q > 255 ? 255 : q) << (8 * c);
      }
      out[(size_t)j * tw + i] = v;
    }
  }
  return out;
}

struct AreaCase {
  int32_t w, h;
  int32_t x0, y0, x1, y1;
  int32_t tw, th;
};

// Up and down, whole image and parts, areas reaching outside on every side,
// one-pixel targets.
const AreaCase kAreas[] = {
    {13, 9, 0, 0, 12, 8, 26, 18},   {13, 9, 0, 0, 12, 8, 5, 4},     {13, 9, 2, 1, 7, 6, 17, 3},
    {13, 9, -4, -3, 12, 8, 20, 15}, {13, 9, 5, 4, 20, 15, 11, 11},  {13, 9, 0, 0, 12, 8, 1, 1},
    {1, 1, 0, 0, 0, 0, 3, 2},       {40, 3, 0, 0, 39, 2, 7, 9},     {13, 9, 12, 8, 0, 0, 6, 6},
};

TEST(ResizeBicubic, MatchesTheTapFormulaPerPixel) {
  for (const AreaCase& a : kAreas) {
    SCOPED_TRACE(testing::Message() << a.w << "x" << a.h << " (" << a.x0 << "," << a.y0 << ")-(" << a.x1 << ","
                                    << a.y1 << ") to " << a.tw << "x" << a.th);
    Image s(a.w, a.h, (uint32_t)(a.w * 31 + a.tw));
    std::vector<uint32_t> out((size_t)a.tw * a.th, 0x12345678u);
    ResizeBicubic(out.data(), s.px.data(), a.x0, a.y0, a.x1, a.y1, a.w, a.h, a.tw, a.th);
    EXPECT_EQ(out, BicubicReference(s, a.x0, a.y0, a.x1, a.y1, a.tw, a.th));
  }
}

TEST(ResizeBicubic, OneToOneIsAnExactCopy) {
  for (int32_t w : {1, 2, 7, 64}) {
    Image s(w, 5, (uint32_t)w);
    std::vector<uint32_t> out((size_t)w * 5);
    ResizeBicubic(out.data(), s.px.data(), 0, 0, w - 1, 4, w, 5, w, 5);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), s.px.begin())) << w;
  }
  // The tabulated kernel at its knots: 1 at distance 0, 0 at 1 and 2.
  EXPECT_EQ(BicubicWeight(0), 256);
  EXPECT_EQ(BicubicWeight(256), 0);
  EXPECT_EQ(BicubicWeight(512), 0);
  EXPECT_EQ(BicubicWeight(384), (int32_t)(CubicK(1.5) * 256));
}

// ---------------------------------------------------------------- method 41
uint32_t Bilinear(const Image& s, int64_t row, int64_t fy, int64_t col, int64_t fx, int c) {
  auto px = [&](int64_t x, int64_t y) { return Channel(s.at(x, y), c); };
  // Neighbours past the last column or row carry no weight.
  int64_t col1 = fx ? col + 1 : col, row1 = fy ? row + 1 : row;
  uint32_t top = (uint32_t)(px(col, row) * (256 - fx) + px(col1, row) * fx) >> 8;
  uint32_t bottom = (uint32_t)(px(col, row1) * (256 - fx) + px(col1, row1) * fx) >> 8;
  return (uint32_t)(top * (256 - fy) + bottom * fy) >> 8;
}

std::vector<uint32_t> InterpolateReference(const Image& s, int64_t x0c, int64_t y0c, int64_t x1c, int64_t y1c,
                                           int64_t twc, int64_t thc) {
  int tw = (int)(twc / 100), th = (int)(thc / 100);
  int64_t dx = twc - 100 == 0 ? 100 : twc - 100, dy = thc - 100 == 0 ? 100 : thc - 100;
  int64_t ox = x0c / 100, oy = y0c / 100;
  auto visible = [](int64_t origin, int64_t span, int64_t den, int n, int size, int k) {
    for (int m = k; m < n; ++m)
      if (origin + ((span * 256 * m / den) >> 8) < 0) return false;
    for (int m = 0; m <= k; ++m)
      if (origin + ((span * 256 * m / den) >> 8) >= size) return false;
    return true;
  };
  std::vector<uint32_t> out((size_t)tw * th, 0);
  for (int j = 0; j < th; ++j) {
    if (!visible(oy, y1c - y0c, dy, th, s.h, j)) continue;
    int64_t pA = (y1c - y0c) * 256 * j / dy, pB = (y1c - y0c) * (256 * j + 128) / dy;
    int64_t rA = oy + (pA >> 8), fA = rA >= s.h - 1 ? 0 : pA & 255;
    int64_t rB = oy + (pB >> 8), fB = rB >= s.h - 1 ? 0 : pB & 255;
    if (rB < 0 || rB + 1 > s.h - 1) rB = rA, fB = fA;
    for (int i = 0; i < tw; ++i) {
      if (!visible(ox, x1c - x0c, dx, tw, s.w, i)) continue;
      int64_t qA = (x1c - x0c) * 256 * i / dx, qB = (x1c - x0c) * (256 * i + 128) / dx;
      int64_t cA = ox + (qA >> 8), gA = cA >= s.w - 1 ? 0 : qA & 255;
      int64_t cB = ox + (qB >> 8), gB = qB & 255;
      if (cB < 0 || cB + 1 > s.w - 1) cB = cA, gB = gA;
      uint32_t v = 0;
      for (int c = 0; c < 4; ++c) {
        uint32_t left = (Bilinear(s, rA, fA, cA, gA, c) + Bilinear(s, rB, fB, cA, gA, c) + 1) >> 1;
        uint32_t right = (Bilinear(s, rA, fA, cB, gB, c) + Bilinear(s, rB, fB, cB, gB, c) + 1) >> 1;
        v |= ((left + right + 1) >> 1) << (8 * c);
      }
      out[(size_t)j * tw + i] = v;
    }
  }
  return out;
}

TEST(ResizeInterpolate, MatchesTheFourSampleFormulaOnOneAndFourWorkers) {
  // Hundredths: whole-pixel areas, fractional ones, and the bare 100 that
  // replaces a zero denominator.
  struct Case {
    int32_t w, h, x0c, y0c, x1c, y1c, twc, thc;
  } cases[] = {
      {13, 9, 0, 0, 1200, 800, 2600, 1800},   {13, 9, 0, 0, 1200, 800, 500, 400},
      {13, 9, 150, 75, 1050, 620, 1733, 950}, {13, 9, -400, -300, 1200, 800, 2000, 1500},
      {13, 9, 500, 400, 2000, 1500, 1100, 1100}, {13, 9, 0, 0, 1200, 800, 100, 100},
      {1, 1, 0, 0, 0, 0, 300, 200},           {40, 3, 0, 0, 3900, 200, 700, 900},
      {13, 9, 1200, 800, 0, 0, 600, 600},     {64, 48, 0, 0, 6300, 4700, 12800, 9600},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " (" << k.x0c << "," << k.y0c << ")-(" << k.x1c << ","
                                    << k.y1c << ") to " << k.twc << "x" << k.thc);
    Image s(k.w, k.h, (uint32_t)(k.w + k.twc));
    std::vector<uint32_t> expected = InterpolateReference(s, k.x0c, k.y0c, k.x1c, k.y1c, k.twc, k.thc);
    // Plain and SIMD rows (where the processor has SSE2), 1 and 4 workers.
    CpuFeatures saved = g_CpuFeatures;
    DetectCpuFeatures();
    for (uint8_t sse2 : {(uint8_t)0, g_CpuFeatures.sse2})
      for (int8_t workers : {1, 4}) {
        g_CpuFeatures.sse2 = sse2;
        Workers pool(workers);
        ASSERT_TRUE(pool.ok());
        std::vector<uint32_t> out(expected.size(), 0x12345678u);
        ResizeInterpolateThreaded(out.data(), s.px.data(), k.x0c, k.y0c, k.x1c, k.y1c, k.w, k.h, k.twc, k.thc);
        EXPECT_EQ(out, expected) << workers << " workers, sse2 " << (int)sse2;
      }
    g_CpuFeatures = saved;
  }
}

// Whatever the spare row and spare pixel hold, the result is the same: the
// last row and column are weighed with 0 towards them.
TEST(ResizeInterpolate, SpareRowDoesNotShowThrough) {
  Image zero(9, 7, 5, 0x00000000u), ones(9, 7, 5, 0xFFFFFFFFu);
  // Positions that fall between pixels on the last row and column.
  std::vector<uint32_t> a(23 * 19), b(23 * 19);
  ResizeInterpolateThreaded(a.data(), zero.px.data(), 0, 0, 875, 675, 2300, 1900, 9, 7);
  ResizeInterpolateThreaded(b.data(), ones.px.data(), 0, 0, 875, 675, 2300, 1900, 9, 7);
  EXPECT_EQ(a, b);
  std::vector<uint32_t> c(23 * 19), d(23 * 19);
  ResizeBicubic(c.data(), zero.px.data(), 0, 0, 8, 6, 9, 7, 23, 19);
  ResizeBicubic(d.data(), ones.px.data(), 0, 0, 8, 6, 9, 7, 23, 19);
  EXPECT_EQ(c, d);
}

// ---------------------------------------------------------------- Lanczos
int32_t ReflectOnce(int64_t j, int32_t n) {
  // The mirrored edges applied until the index lands inside.
  while (j < 0 || j >= n) j = j < 0 ? -j : 2 * (int64_t)n - 1 - j;
  return (int32_t)j;
}

TEST(Lanczos, MirroredIndicesReflectUntilInside) {
  // Three pixels: the left edge is not repeated, the right one is.
  const int32_t expected[] = {1, 2, 2, 1, 0, 1, 2, 2, 1, 0, 1, 2, 2};  // j = -4 .. 8
  for (int64_t j = -4; j <= 8; ++j) EXPECT_EQ(MirrorIndex(j, 3), expected[j + 4]) << j;
  for (int32_t n : {1, 2, 5, 8})
    for (int64_t j = -40; j <= 40; ++j) EXPECT_EQ(MirrorIndex(j, n), ReflectOnce(j, n)) << n << " " << j;
}

// One pass per the formulas: s, f, support, weights truncated to 16.16, the
// sum divided by one more than the weights' sum, channels limited.
struct LanczosAxis {
  double s, f, support;
};
LanczosAxis Axis(int in, int out) {
  double s = in == 1 ? out : out == 1 ? 1.0 / (in - 1) : (double)(out - 1) / (in - 1);
  double f = std::max(1.0 / s, 1.0);
  return {s, f, 2 * f};
}

uint32_t Limit(int64_t v, int c) {
  if (c == 3) return v < 0 ? 0 : v > 252 ? 255 : (uint32_t)v;
  return v < 0 ? 0 : v > 255 ? 255 : (uint32_t)v;
}

std::vector<uint32_t> LanczosPass(const std::vector<uint32_t>& src, int w, int h, int out, bool horizontal) {
  int in = horizontal ? w : h;
  LanczosAxis a = Axis(in, out);
  int ow = horizontal ? out : w, oh = horizontal ? h : out;
  std::vector<uint32_t> dst((size_t)ow * oh);
  for (int o = 0; o < out; ++o) {
    double c = o / a.s;
    std::vector<std::pair<int32_t, int64_t>> taps;
    int64_t wsum = 0;
    for (int64_t j = (int64_t)std::floor(c - a.support); j <= (int64_t)std::ceil(c + a.support); ++j) {
      double x = std::fabs((c - j) / a.f);
      double k = 1.0;
      const double pi = 3.1415927410125732;
      if (x >= 2.0)
        k = 0.0;
      else if (x != 0.0)
        k = (std::sin(pi * x) / (pi * x)) * (std::sin(pi * x / 2) / (pi * x / 2));
      int64_t wt = (int64_t)(k / a.f * 65536.0);
      taps.push_back({ReflectOnce(j, in), wt});
      wsum += wt;
    }
    for (int m = 0; m < (horizontal ? h : w); ++m) {
      uint32_t v = 0;
      for (int ch = 0; ch < 4; ++ch) {
        int64_t sum = 0;
        for (auto& t : taps) {
          size_t idx = horizontal ? (size_t)m * w + t.first : (size_t)t.first * w + m;
          sum += (int64_t)Channel(src[idx], ch) * t.second;
        }
        v |= Limit(sum / (1 + wsum), ch) << (8 * ch);
      }
      dst[horizontal ? (size_t)m * ow + o : (size_t)o * ow + m] = v;
    }
  }
  return dst;
}

TEST(Lanczos, MatchesTheTwoPassFormula) {
  // Down, up, one pixel, one-pixel sources, and strong shrinking of small
  // images whose kernel reaches past both edges more than once.
  const int sizes[][4] = {{20, 14, 13, 9},  {13, 9, 20, 14}, {13, 9, 1, 1}, {1, 1, 4, 3}, {3, 7, 2, 2},
                          {31, 5, 3, 2},    {5, 31, 5, 31},  {2, 2, 9, 1},  {64, 48, 17, 40}};
  for (auto& z : sizes) {
    SCOPED_TRACE(testing::Message() << z[0] << "x" << z[1] << " to " << z[2] << "x" << z[3]);
    Image s(z[0], z[1], (uint32_t)(z[0] * 7 + z[2]));
    std::vector<uint32_t> plain(s.px.begin(), s.px.begin() + (size_t)z[0] * z[1]);
    std::vector<uint32_t> expected =
        LanczosPass(LanczosPass(plain, z[0], z[1], z[2], true), z[2], z[1], z[3], false);
    std::vector<uint32_t> out((size_t)z[2] * z[3], 0x12345678u);
    // The area is not used.
    ASSERT_EQ(ResampleLanczos(out.data(), s.px.data(), 3, 3, 1, 1, z[0], z[1], z[2], z[3]), 0);
    EXPECT_EQ(out, expected);
  }
}

// Opaque stays opaque, and enlarging an even colour keeps it even (a
// kernel narrowed below the pixel spacing would leave black pixels).
TEST(Lanczos, OpaqueStaysOpaqueAndEnlargingKeepsAnEvenColour) {
  const int sizes[][4] = {{20, 14, 13, 9}, {4, 4, 7, 7}, {13, 9, 40, 27}, {9, 9, 1, 1}, {1, 1, 5, 5}};
  for (auto& z : sizes) {
    SCOPED_TRACE(testing::Message() << z[0] << "x" << z[1] << " to " << z[2] << "x" << z[3]);
    Image noisy(z[0], z[1], 3, 0, 0xFF000000u);
    std::vector<uint32_t> out((size_t)z[2] * z[3]);
    ASSERT_EQ(ResampleLanczos(out.data(), noisy.px.data(), 0, 0, 0, 0, z[0], z[1], z[2], z[3]), 0);
    for (uint32_t p : out) ASSERT_EQ(p >> 24, 255u);
    std::vector<uint32_t> even((size_t)z[0] * z[1] + z[0] + 1, 0xFF806040u);
    ASSERT_EQ(ResampleLanczos(out.data(), even.data(), 0, 0, 0, 0, z[0], z[1], z[2], z[3]), 0);
    for (uint32_t p : out) {
      // Each pass divides by one more than the weights' sum: at most one
      // step lower per pass.
      ASSERT_EQ(p >> 24, 255u);
      ASSERT_GE(Channel(p, 0), 0x40 - 2);
      ASSERT_LE(Channel(p, 0), 0x40);
      ASSERT_GE(Channel(p, 2), 0x80 - 2);
      ASSERT_LE(Channel(p, 2), 0x80);
    }
  }
}

// Random sizes on one and on four workers (every call handed out, so that
// bands of one row and empty bands occur): one-row and one-column images
// and targets, odd widths (the vector passes' leftover pixels), strong
// shrinking whose taps reflect more than once.
struct SizeCase {
  int32_t w, h, tw, th;
};
std::vector<SizeCase> RandomSizes(uint32_t seed, int count) {
  std::vector<SizeCase> sizes = {{1, 17, 5, 9},  {17, 1, 9, 5},  {1, 1, 3, 1},   {33, 19, 1, 7}, {33, 19, 7, 1},
                                 {3, 40, 3, 13}, {77, 5, 31, 2}, {9, 9, 23, 21}, {2, 2, 1, 1}};
  std::mt19937 rng(seed);
  for (int i = 0; i < count; ++i) {
    auto pick = [&](int lo, int hi) { return lo + (int)(rng() % (uint32_t)(hi - lo + 1)); };
    sizes.push_back({pick(1, 90), pick(1, 60), pick(1, 70), pick(1, 50)});
  }
  return sizes;
}

TEST(Lanczos, RandomSizesMatchTheTwoPassFormulaOnOneAndFourWorkers) {
  for (const SizeCase& z : RandomSizes(51, 24)) {
    SCOPED_TRACE(testing::Message() << z.w << "x" << z.h << " to " << z.tw << "x" << z.th);
    Image s(z.w, z.h, (uint32_t)(z.w * 31 + z.th));
    std::vector<uint32_t> plain(s.px.begin(), s.px.begin() + (size_t)z.w * z.h);
    std::vector<uint32_t> expected = LanczosPass(LanczosPass(plain, z.w, z.h, z.tw, true), z.tw, z.h, z.th, false);
    for (int8_t workers : {1, 4}) {
      Workers pool(workers);
      ASSERT_TRUE(pool.ok());
      std::vector<uint32_t> out((size_t)z.tw * z.th, 0x12345678u);
      ASSERT_EQ(ResampleLanczos(out.data(), s.px.data(), 0, 0, 0, 0, z.w, z.h, z.tw, z.th), 0);
      EXPECT_EQ(out, expected) << (int)workers << " workers";
    }
  }
}

TEST(ResizeBicubic, RandomSizesAndAreasMatchTheTapFormulaOnOneAndFourWorkers) {
  std::mt19937 rng(31);
  for (const SizeCase& z : RandomSizes(31, 24)) {
    // Areas inside, reaching past every side, and reversed.
    int32_t x0 = (int32_t)(rng() % 9) - 4, y0 = (int32_t)(rng() % 9) - 4;
    int32_t x1 = x0 + (int32_t)(rng() % (uint32_t)(z.w + 8)) - 2, y1 = y0 + (int32_t)(rng() % (uint32_t)(z.h + 8)) - 2;
    SCOPED_TRACE(testing::Message() << z.w << "x" << z.h << " (" << x0 << "," << y0 << ")-(" << x1 << "," << y1
                                    << ") to " << z.tw << "x" << z.th);
    Image s(z.w, z.h, (uint32_t)(z.h * 13 + z.tw));
    std::vector<uint32_t> expected = BicubicReference(s, x0, y0, x1, y1, z.tw, z.th);
    for (int8_t workers : {1, 4}) {
      Workers pool(workers);
      ASSERT_TRUE(pool.ok());
      std::vector<uint32_t> out((size_t)z.tw * z.th, 0x12345678u);
      ResizeBicubic(out.data(), s.px.data(), x0, y0, x1, y1, z.w, z.h, z.tw, z.th);
      EXPECT_EQ(out, expected) << (int)workers << " workers";
    }
  }
}

// ---------------------------------------------------------------- ResizeLayerImage

class ResizeLayerTest : public StandingTreesTest {};

// Which buffer the result goes to: a new one, the target's own one of the
// same size, or the target's larger one when it may be reused.
TEST_F(ResizeLayerTest, BufferModes) {
  struct Case {
    const char* what;
    int n;
    int32_t targetW, targetH;  // layer 1's buffer (0: no buffer)
    uint8_t reuse;
    int32_t tw, th;
    bool keepsBuffer;
  } cases[] = {
      {"one layer, 100x100 to 50x50", 0, 0, 0, 0, 50, 50, false},
      {"two layers, same size", 1, 30, 20, 0, 30, 20, true},
      {"two layers, smaller with reuse", 1, 60, 40, 1, 30, 20, true},
      {"two layers, smaller without reuse", 1, 60, 40, 0, 30, 20, false},
      {"two layers, narrower but as tall, reuse", 1, 60, 20, 1, 30, 20, false},
      {"two layers, larger with reuse", 1, 10, 10, 1, 30, 20, false},
      {"blank layer 1 resized to 1x1", 1, 0, 0, 0, 1, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ObjectNode* a = MakeLayer("W0/a", 100, 100, RandomFill(7));
    LayerOf(a)->hasTransparency = 1;
    ObjectNode* b = k.n ? MakeLayer("W0/b", k.targetW, k.targetH, RandomFill(9)) : nullptr;
    LayerImage* t = LayerOf(k.n ? b : a);
    if (k.n) t->bufferReuse = k.reuse;
    uint32_t* before = t->ownedBuffer;
    // A colour-filtered copy being shown: it holds the old pixels and must
    // not stay on show, also when the buffer is written in place.
    if (k.n && before) {
      t->filteredCopy = (uint32_t*)std::calloc((size_t)k.targetW * k.targetH + k.targetW + 1, 4);
      t->pixels = t->filteredCopy;
    }
    std::vector<uint32_t> expected((size_t)k.tw * k.th);
    ResizeBicubic(expected.data(), LayerOf(a)->ownedBuffer, 0, 0, 99, 99, 100, 100, k.tw, k.th);
    ASSERT_EQ(ResizeLayerImage(a, b, 0, 0, 9900, 9900, k.tw * 100, k.th * 100, k.n, kResizeBicubic), 0);
    EXPECT_EQ(t->ownedBuffer == before, k.keepsBuffer);
    EXPECT_EQ(t->pixels, t->ownedBuffer);
    EXPECT_EQ(t->filteredCopy, nullptr);
    EXPECT_EQ(t->width, k.tw);
    EXPECT_EQ(t->height, k.th);
    EXPECT_EQ(t->bufferWidth, k.tw);
    EXPECT_EQ(t->bufferHeight, k.th);
    EXPECT_EQ(t->hasTransparency, 1);
    EXPECT_EQ(DrawnLayerPixels(t), expected);
    EXPECT_TRUE(reports_.Codes().empty());
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
}

// Every method through the layer operation against its kernel called with
// the units and the source buffer the method takes, to 1x1 too, and the
// same node named as both layers reads its old pixels, not its output.
TEST_F(ResizeLayerTest, MethodsTakeTheirUnitsAndSources) {
  struct Case {
    int32_t method;
    int64_t x0c, y0c, x1c, y1c, twc, thc;
  } cases[] = {
      {kResizeNearest, 250, 150, 1650, 1150, 3100, 2300}, {kResizeSmooth, 250, 150, 1650, 1150, 3100, 2300},
      {kResizeBicubic, 250, 150, 1650, 1150, 3100, 2300}, {kResizeBilinearAverage, 250, 150, 1650, 1150, 3100, 2300},
      {kResizeLanczos, 250, 150, 1650, 1150, 3100, 2300}, {kResizeNearest, 0, 0, 1900, 1400, 100, 100},
      {kResizeSmooth, 0, 0, 1900, 1400, 100, 100},        {kResizeBicubic, 0, 0, 1900, 1400, 100, 100},
      {kResizeBilinearAverage, 0, 0, 1900, 1400, 100, 100}, {kResizeLanczos, 0, 0, 1900, 1400, 100, 100},
  };
  for (const Case& k : cases) {
    for (bool sameNode : {false, true}) {
      SCOPED_TRACE(testing::Message() << "method " << k.method << " to " << k.twc << (sameNode ? " same node" : ""));
      ObjectNode* a = MakeLayer("W0/a", 20, 15, RandomFill(3));
      LayerImage* r = LayerOf(a);
      int32_t tw = (int32_t)(k.twc / 100), th = (int32_t)(k.thc / 100);
      std::vector<uint32_t> src(r->ownedBuffer, r->ownedBuffer + 20 * 15 + 21), expected((size_t)tw * th);
      int32_t x0 = (int32_t)k.x0c / 100, y0 = (int32_t)k.y0c / 100, x1 = (int32_t)k.x1c / 100, y1 = (int32_t)k.y1c / 100;
      switch (k.method) {
        case kResizeNearest:
          StretchImageThreaded(expected.data(), src.data(), x0, y0, x1, y1, 0, 0, 20, 15, tw, th);
          break;
        case kResizeSmooth:
          StretchImageB(expected.data(), src.data(), (int32_t)k.x0c, (int32_t)k.y0c, (int32_t)k.x1c, (int32_t)k.y1c,
                        0, 0, 20, 15, (int32_t)k.twc, (int32_t)k.thc);
          break;
        case kResizeBicubic:
          ResizeBicubic(expected.data(), src.data(), x0, y0, x1, y1, 20, 15, tw, th);
          break;
        case kResizeBilinearAverage:
          ResizeInterpolateThreaded(expected.data(), src.data(), (int32_t)k.x0c, (int32_t)k.y0c, (int32_t)k.x1c,
                                    (int32_t)k.y1c, 20, 15, (int32_t)k.twc, (int32_t)k.thc);
          break;
        default:
          ResampleLanczos(expected.data(), src.data(), 0, 0, 0, 0, 20, 15, tw, th);
          break;
      }
      ASSERT_EQ(ResizeLayerImage(a, sameNode ? a : nullptr, k.x0c, k.y0c, k.x1c, k.y1c, k.twc, k.thc, sameNode,
                                 k.method),
                0);
      EXPECT_EQ(r->width, tw);
      EXPECT_EQ(DrawnLayerPixels(r), expected);
      DestroyObjectTrees();
      ASSERT_EQ(CreateStandingNodes(), 0);
    }
  }
}

// An area reaching left of column 0 and above row 0 leaves those result
// columns and rows transparent black, for methods 31 and 41.
TEST_F(ResizeLayerTest, AreaLeftAndAboveTheImageIsTransparentBlack) {
  for (int32_t method : {kResizeBicubic, kResizeBilinearAverage}) {
    SCOPED_TRACE(method);
    ObjectNode* a = MakeLayer("W0/a", 10, 10, RandomFill(5));
    for (size_t i = 0; i < 100; ++i) LayerOf(a)->ownedBuffer[i] |= 0xFF000000u;
    // 1:1 over (-3, -2)..(9, 9): 13 x 12, the first 3 columns and 2 rows empty.
    ASSERT_EQ(ResizeLayerImage(a, nullptr, -300, -200, 900, 900, 1300, 1200, 0, method), 0);
    const LayerImage* r = LayerOf(a);
    ASSERT_EQ(r->width, 13);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 13; ++x) {
        uint32_t p = r->pixels[y * 13 + x];
        if (x < 3 || y < 2)
          EXPECT_EQ(p, 0u) << x << "," << y;
        else
          EXPECT_EQ(p >> 24, 255u) << x << "," << y << " " << std::hex << p;
      }
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
}

TEST_F(ResizeLayerTest, RefusalsAndLayersWithoutPixels) {
  ObjectNode* a = MakeLayer("W0/a", 20, 15, RandomFill(3));
  LayerImage* r = LayerOf(a);
  std::vector<uint32_t> before = DrawnLayerPixels(r);
  // Too wide for a new buffer: the size message, 100010, nothing changed.
  EXPECT_EQ(ResizeLayerImage(a, nullptr, 0, 0, 1900, 1400, 819300, 100, 0, kResizeBicubic), -1);
  EXPECT_EQ(g_LastReportCode, 100010u);
  ASSERT_EQ(reports_.BoxTexts().size(), 1u);
  EXPECT_NE(reports_.BoxTexts()[0].find("X=8193, Y=1"), std::string::npos);
  EXPECT_EQ(r->width, 20);
  EXPECT_EQ(DrawnLayerPixels(r), before);
  ResetCoreFloor();
  reports_.Clear();
  // A method without a kernel: a transparent black result of the size.
  ASSERT_EQ(ResizeLayerImage(a, nullptr, 0, 0, 1900, 1400, 700, 300, 0, 22), 0);
  EXPECT_EQ(DrawnLayerPixels(r), std::vector<uint32_t>(21, 0u));
  // Layer 0 without pixels: nothing happens to either layer.
  ObjectNode* blank = MakeBlankLayer("W0/blank");
  ObjectNode* b = MakeLayer("W0/b", 4, 4, RandomFill(8));
  std::vector<uint32_t> bBefore = DrawnLayerPixels(LayerOf(b));
  EXPECT_EQ(ResizeLayerImage(blank, b, 0, 0, 0, 0, 200, 200, 1, kResizeLanczos), 0);
  EXPECT_EQ(LayerOf(b)->width, 4);
  EXPECT_EQ(DrawnLayerPixels(LayerOf(b)), bBefore);
  EXPECT_EQ(LayerOf(blank)->ownedBuffer, nullptr);
  EXPECT_TRUE(reports_.Codes().empty());
}

}  // namespace
