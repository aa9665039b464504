// The software scalers against the arithmetic written out here on its own:
// positions, sharpening, valid ranges and the per-channel interpolation.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>
#include "core/startup_state.h"
#include "scene/drawing_workers.h"
#include "scene/scalers.h"
#include "scene/span_kernels.h"

namespace {

// A pixel buffer as the engine allocates it: one spare row and one spare
// pixel behind the image, so that reading past them trips the sanitizer.
struct Image {
  int32_t w, h;
  std::vector<uint32_t> px;
  // Interpolation at the last pixel also reads its right, lower and diagonal neighbours. For 5x4
  // that pixel is index 19 and the diagonal one 19 + 5 + 1 = 25, exactly the last of the 26
  // elements.
  Image(int32_t w_, int32_t h_, uint32_t seed) : w(w_), h(h_), px((size_t)w_ * (h_ + 1) + 1) {
    std::mt19937 rng(seed);
    for (auto& p : px) p = rng();
  }
};

// Stretches the distance from 128 by a quarter and clamps to a byte. For example 64 becomes 128 -
// 80 = 48, and 127 becomes 126.75, cut to 126.
int32_t RefSharpen(int32_t f) {
  double v = std::trunc((f - 128) * 1.25 + 128);
  return v < 0 ? 0 : v > 255 ? 255 : (int32_t)v;
}

// Position table of one axis, from the rule: positions relative to the
// whole-pixel origin, fraction sharpened.
std::vector<int32_t> RefPositions(int32_t start, int32_t end, int32_t size100) {
  // Starts, ends and sizes are in hundredths of a pixel, while table entries are in 1/256 of a
  // source pixel.
  int32_t n = size100 / 100;
  // A start of 150 leaves 50 hundredths, or 128. A negative start gives a negative fraction,
  // matching an origin that is cut towards zero.
  int64_t f0 = (int64_t)(start % 100) * 256 / 100;
  int64_t span = end - start;
  // Dividing by one pixel less than the size puts the last destination pixel on the end of the
  // span. For a single pixel that would be a division by zero, so 100 is used.
  int64_t div = size100 == 100 ? 100 : size100 - 100;
  std::vector<int32_t> t(n);
  for (int32_t i = 0; i < n; ++i) {
    // When shrinking, the starting fraction is scaled along with the step; when growing, it is
    // added afterwards. The two round differently, so the branches cannot be merged.
    int64_t p = size100 < span ? span * (i * 256 + f0) / div : span * (i * 256) / div + f0;
    // The shift rounds down for negative values too: -128 gives whole pixel -1 and fraction 128.
    // Sharpening then stays within 0 to 255 and cannot move an entry to another pixel.
    int64_t whole = p >> 8;
    t[i] = (int32_t)(whole * 256 + RefSharpen((int32_t)(p & 255)));
  }
  return t;
}

// Finds the half-open range of entries whose source pixel lies inside the image. This relies on
// positions that never decrease. Only the base pixel is tested, so its right or lower neighbour
// may still be a spare one.
void RefValid(const std::vector<int32_t>& t, int shift, int32_t origin, int32_t size, int32_t* b, int32_t* e) {
  *b = 0;
  for (size_t i = 0; i < t.size(); ++i)
    if (origin + (t[i] >> shift) < 0) *b = (int32_t)i + 1;
  *e = *b;
  while (*e < (int32_t)t.size() && origin + (t[*e] >> shift) < size) ++*e;
}

uint8_t Channel(uint32_t p, int c) { return (uint8_t)(p >> (8 * c)); }

std::vector<uint32_t> RefStretchB(const Image& s, int32_t l, int32_t t, int32_t r, int32_t b, int32_t w100,
                                  int32_t h100) {
  auto cols = RefPositions(l, r, w100), rows = RefPositions(t, b, h100);
  int32_t ox = l / 100, oy = t / 100, dw = w100 / 100, dh = h100 / 100;
  int32_t cb, ce, rb, re;
  RefValid(cols, 8, ox, s.w, &cb, &ce);
  RefValid(rows, 8, oy, s.h, &rb, &re);
  // Pixels outside the valid ranges are never written below, so they stay zero, as the scalers
  // must leave them.
  std::vector<uint32_t> out((size_t)dw * dh, 0);
  for (int32_t y = rb; y < re; ++y)
    for (int32_t x = cb; x < ce; ++x) {
      int32_t sx = ox + (cols[x] >> 8), sy = oy + (rows[y] >> 8);
      int32_t fx = cols[x] & 255, fy = rows[y] & 255;
      size_t i = (size_t)sy * s.w + sx;
      // In the last column the right neighbour is the first pixel of the next row, and below the
      // last row it is the spare row. The reference follows memory here and does not clamp.
      uint32_t p = s.px[i], pr = s.px[i + 1], q = s.px[i + s.w], qr = s.px[i + s.w + 1];
      uint32_t v = 0;
      for (int c = 0; c < 4; ++c) {
        // Blends across first, then down, cutting to whole numbers after each step. The order and
        // both cuts have to match the scalers, or results would differ by one.
        int32_t top = (Channel(p, c) * (256 - fx) + Channel(pr, c) * fx) >> 8;
        int32_t bot = (Channel(q, c) * (256 - fx) + Channel(qr, c) * fx) >> 8;
        v |= (uint32_t)((top * (256 - fy) + bot * fy) >> 8) << (8 * c);
      }
      out[(size_t)y * dw + x] = v;
    }
  return out;
}

TEST(Scalers, SharpeningKeepsTheMiddleAndPullsTheRestAway) {
  EXPECT_EQ(SharpenFraction(128), 128);
  EXPECT_EQ(SharpenFraction(64), 48);
  EXPECT_EQ(SharpenFraction(0), 0);
  EXPECT_EQ(SharpenFraction(255), 255);
  for (int f = 0; f < 256; ++f) EXPECT_EQ(SharpenFraction((uint8_t)f), RefSharpen(f)) << f;
}

TEST(Scalers, DoublingPlacesTheSecondColumnJustUnderHalfAPixel) {
  Image s(640, 480, 1);
  std::vector<uint32_t> d(1280 * 960);
  // The right edge is 639 * 100, the position of the last pixel and not the width. The call also
  // leaves its position tables in the shared structure, which is read next.
  StretchImageB(d.data(), s.px.data(), 0, 0, 63900, 47900, 0, 0, 640, 480, 128000, 96000);
  // 63900 * 256 / 127900 = 127, which the sharpening turns into 126.
  EXPECT_EQ(g_SharedScalerTables.columns[0], 0);
  EXPECT_EQ(g_SharedScalerTables.columns[1], 126);
  EXPECT_EQ(g_SharedScalerTables.rows[1], 126);
  EXPECT_EQ(g_SharedScalerTables.columns[2], 255);  // 255.8 truncated, kept by the clamp
  EXPECT_EQ(d, RefStretchB(s, 0, 0, 63900, 47900, 128000, 96000));
}

TEST(Scalers, SameSizeIsAnExactCopy) {
  Image s(37, 11, 2);
  std::vector<uint32_t> d(37 * 11);
  // Span and divisor are both 3600, so column i lands exactly on i * 256 with fraction 0 and no
  // blending takes place.
  StretchImage(d.data(), s.px.data(), 0, 0, 3600, 1000, 0, 0, 37, 11, 3700, 1100);
  EXPECT_TRUE(std::equal(d.begin(), d.end(), s.px.begin()));
}

TEST(Scalers, OnePixelDestinationDividesByOnePixel) {
  Image s(5, 4, 3);
  uint32_t d[2] = {0xDEADBEEF, 0xDEADBEEF};
  StretchImageB(d, s.px.data(), 100, 200, 400, 300, 0, 0, 5, 4, 100, 100);
  // The start 100,200 is column 1 of row 2, and with a fraction of 0 the pixel is taken unchanged.
  EXPECT_EQ(d[0], s.px[2 * 5 + 1]);
  EXPECT_EQ(d[1], 0xDEADBEEFu);  // nothing past the one pixel
  StretchImageB(d, s.px.data(), 0, 0, 400, 300, 0, 0, 5, 4, 99, 100);  // no whole pixel: nothing
  EXPECT_EQ(d[0], s.px[2 * 5 + 1]);
}

// Random sources, sub-rectangles with fractional origins, growing and
// shrinking, spans that leave the image (their pixels are zero): every
// interpolating scaler gives the reference result, with the plain rows and
// with the SSE2 rows.
TEST(Scalers, InterpolatingScalersMatchTheRuleOnRandomCases) {
  DetectCpuFeatures();
  const CpuFeatures saved = g_CpuFeatures;
  for (uint8_t simd = 0; simd < 2; ++simd) {
    // The second pass needs a processor with SSE2, so it is skipped where the detected features
    // lack it.
    if (simd && !saved.sse2) continue;
    g_CpuFeatures.sse2 = simd;
    // Seeding inside the loop gives both passes the same 300 cases.
    std::mt19937 rng(12);
    for (int n = 0; n < 300; ++n) {
      int32_t sw = 1 + rng() % 40, sh = 1 + rng() % 30;
      Image s(sw, sh, rng());
      // Starts reach from one pixel before the image to almost one pixel past it, and spans up to
      // one and a half times its size can run out on the far side.
      int32_t l = (int32_t)(rng() % (sw * 100 + 200)) - 100, t = (int32_t)(rng() % (sh * 100 + 200)) - 100;
      int32_t r = l + (int32_t)(rng() % (sw * 150 + 1)), b = t + (int32_t)(rng() % (sh * 150 + 1));
      int32_t w100 = 100 + (int32_t)(rng() % 6000), h100 = 100 + (int32_t)(rng() % 4000);
      auto want = RefStretchB(s, l, t, r, b, w100, h100);
      size_t size = (size_t)(w100 / 100) * (h100 / 100);
      // Different fill values make a pixel that a scaler forgot to write, including a zero one,
      // show up as a mismatch.
      std::vector<uint32_t> a(size, 1), bb(size, 2), c(size, 3);
      StretchImage(a.data(), s.px.data(), l, t, r, b, 0, 0, sw, sh, w100, h100);
      StretchImageB(bb.data(), s.px.data(), l, t, r, b, 0, 0, sw, sh, w100, h100);
      StretchImageThreadedB(c.data(), s.px.data(), l, t, r, b, 0, 0, sw, sh, w100, h100);
      ASSERT_EQ(a, want) << "case " << n << " simd " << (int)simd;
      ASSERT_EQ(bb, want) << "case " << n << " simd " << (int)simd;
      ASSERT_EQ(c, want) << "case " << n << " simd " << (int)simd;
    }
  }
  g_CpuFeatures = saved;
}

TEST(Scalers, NearestPixelScalerPicksBy16Dot16Steps) {
  std::mt19937 rng(7);
  for (int n = 0; n < 300; ++n) {
    int32_t sw = 1 + rng() % 40, sh = 1 + rng() % 30;
    Image s(sw, sh, rng());
    int32_t l = (int32_t)(rng() % (sw + 4)) - 2, t = (int32_t)(rng() % (sh + 4)) - 2;
    int32_t r = l + (int32_t)(rng() % (sw + 3)), b = t + (int32_t)(rng() % (sh + 3));
    int32_t dw = 1 + rng() % 90, dh = 1 + rng() % 70;
    // This scaler takes whole pixels with inclusive ends, hence the + 1. Stretching 3 pixels to 6
    // gives a step of 32768, so column 3 reads 98304 >> 16 = pixel 1.
    int64_t stepX = ((int64_t)(r - l + 1) << 16) / dw, stepY = ((int64_t)(b - t + 1) << 16) / dh;
    std::vector<uint32_t> want((size_t)dw * dh, 0), got((size_t)dw * dh, 5);
    for (int32_t y = 0; y < dh; ++y)
      for (int32_t x = 0; x < dw; ++x) {
        int64_t sx = l + ((x * stepX) >> 16), sy = t + ((y * stepY) >> 16);
        if (sx >= 0 && sx < sw && sy >= 0 && sy < sh) want[(size_t)y * dw + x] = s.px[sy * sw + sx];
      }
    StretchImageThreaded(got.data(), s.px.data(), l, t, r, b, 0, 0, sw, sh, dw, dh);
    ASSERT_EQ(got, want) << "case " << n;
  }
}

TEST(Scalers, NearestDoublingRepeatsEachPixel) {
  Image s(3, 2, 9);
  std::vector<uint32_t> d(6 * 4);
  StretchImageThreaded(d.data(), s.px.data(), 0, 0, 2, 1, 0, 0, 3, 2, 6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(d[y * 6 + x], s.px[(y / 2) * 3 + x / 2]) << x << "," << y;
}

// On four running workers (every call handed out, however small) the
// threaded scalers give the single-threaded results, also when a band is
// empty (fewer rows than workers).
TEST(Scalers, ThreadedScalersOnFourWorkersMatchTheSingleThreadedOnes) {
  int64_t savedInline = WorkerInlinePixels();
  int8_t savedCount = g_WorkerCount;
  SetWorkerInlinePixels(0);
  g_WorkerCount = 4;
  ASSERT_EQ(StartDrawingWorkers(), 0);
  std::mt19937 rng(99);
  for (int n = 0; n < 60; ++n) {
    int32_t sw = 1 + rng() % 50, sh = 1 + rng() % 50;
    Image s(sw, sh, rng());
    // The first ten cases have one to three rows, fewer than the four workers, so some bands are
    // empty.
    int32_t dw = 1 + rng() % 80, dh = 1 + rng() % (n < 10 ? 3 : 60);
    std::vector<uint32_t> one((size_t)dw * dh, 1), four((size_t)dw * dh, 2);
    StretchImageB(one.data(), s.px.data(), 0, 0, (sw - 1) * 100, (sh - 1) * 100, 0, 0, sw, sh, dw * 100, dh * 100);
    StretchImageThreadedB(four.data(), s.px.data(), 0, 0, (sw - 1) * 100, (sh - 1) * 100, 0, 0, sw, sh, dw * 100,
                          dh * 100);
    ASSERT_EQ(one, four) << "case " << n;
    std::vector<uint32_t> nearest((size_t)dw * dh, 3);
    StretchImageThreaded(nearest.data(), s.px.data(), 0, 0, sw - 1, sh - 1, 0, 0, sw, sh, dw, dh);
    // The source range runs from 0 to the last pixel, so its length is simply the image size and
    // no bounds test is needed.
    int64_t stepX = ((int64_t)sw << 16) / dw, stepY = ((int64_t)sh << 16) / dh;
    for (int32_t y = 0; y < dh; ++y)
      for (int32_t x = 0; x < dw; ++x)
        ASSERT_EQ(nearest[(size_t)y * dw + x], s.px[((y * stepY) >> 16) * sw + ((x * stepX) >> 16)]) << n;
  }
  // The pool is stopped before the count is put back, so the count does not change under running
  // threads.
  StopDrawingWorkers();
  SetWorkerInlinePixels(savedInline);
  g_WorkerCount = savedCount;
}

}  // namespace
