// The neighbourhood effects against naive references written out here from
// their formulas: blurs and shadows summed over the clipped window directly,
// weighted windows with their weights computed from the band rule, mosaic
// cells from the grid through the centre, waves and swirl pixel by pixel,
// scatter with a fixed seed and its pass order replayed. Also the radius
// edge cases and what an allocation failure leaves behind.
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/startup_state.h"
#include "image/effects_spatial.h"
#include "drawing_workers_scope.h"
#include "scene/drawing_workers.h"
#include "engine_fixture.h"

namespace {

// ------------------------------------------------------------ images

struct Img {
  int32_t w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t at(int32_t x, int32_t y) const { return px[(size_t)y * w + x]; }
};

uint32_t Chan(uint32_t p, int c) { return (p >> (8 * c)) & 0xFF; }

// Deterministic noise; `alphaMode` 0 = opaque, 1 = random alpha.
Img Noise(int32_t w, int32_t h, uint32_t seed, int alphaMode = 1) {
  Img im;
  im.w = w;
  im.h = h;
  im.px.resize((size_t)w * h);
  uint32_t s = seed * 2654435761u + 12345u;
  for (auto& p : im.px) {
    s = s * 1664525u + 1013904223u;
    p = s ^ (s >> 15);
    if (alphaMode == 0) p |= 0xFF000000u;
  }
  return im;
}

Img Crop(const Img& src, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Img out;
  out.w = x1 - x0 + 1;
  out.h = y1 - y0 + 1;
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) out.px.push_back(src.at(x, y));
  return out;
}

struct Area {
  int32_t x0, y0, x1, y1;
};

// Runs one effect over an area of `src` and returns its w x h result.
Img RunEffect(EffectFn fn, const Img& src, Area ar, int32_t p, int32_t q = 0, int32_t mode = 0, uint8_t flag = 0,
        int* status = nullptr) {
  Img out;
  out.w = ar.x1 - ar.x0 + 1;
  out.h = ar.y1 - ar.y0 + 1;
  out.px.assign((size_t)out.w * out.h, 0xDEADBEEFu);
  EffectArgs a{};
  a.result = out.px.data();
  a.source = src.px.data();
  a.x0 = ar.x0;
  a.y0 = ar.y0;
  a.x1 = ar.x1;
  a.y1 = ar.y1;
  a.W = src.w;
  a.H = src.h;
  a.w = out.w;
  a.h = out.h;
  a.p = p;
  a.q = q;
  a.waveMode = mode;
  a.hasTransparency = flag;
  int rc = fn(a);
  if (status)
    *status = rc;
  else
    EXPECT_EQ(rc, 0);
  return out;
}

// Index of the first differing pixel, or -1.
long FirstDiff(const Img& a, const Img& b) {
  if (a.w != b.w || a.h != b.h) return -2;
  for (size_t i = 0; i < a.px.size(); ++i)
    if (a.px[i] != b.px[i]) return (long)i;
  return -1;
}

// ------------------------------------------------------------ blur reference

enum Rule { kKeepAlpha, kAll, kAlphaOnly };

int RefWeight(int32_t r, int32_t i) {
  int32_t m = 2 * r / 8;
  if (i >= r - m && i <= r + m) return 512;
  int32_t d = i < r - m ? (r - m) - i : i - (r + m);
  return d >= 10 ? 0 : 512 >> d;
}

// One pass summing each clipped window directly.
Img RefPass(const Img& in, bool horizontal, bool weighted, Rule rule, int32_t r) {
  Img out = in;
  for (int32_t y = 0; y < in.h; ++y)
    for (int32_t x = 0; x < in.w; ++x) {
      int32_t pos = horizontal ? x : y, n = horizontal ? in.w : in.h;
      int32_t lo = std::max(0, pos - r), hi = std::min(n - 1, pos + r);
      uint64_t sum[4] = {0, 0, 0, 0}, ws = 0;
      for (int32_t t = lo; t <= hi; ++t) {
        uint64_t wt = weighted ? (uint64_t)RefWeight(r, t - lo) : 1;
        uint32_t p = horizontal ? in.at(t, y) : in.at(x, t);
        for (int c = 0; c < 4; ++c) sum[c] += wt * Chan(p, c);
        ws += wt;
      }
      if (ws == 0) ws = 1;
      uint32_t m[4];
      for (int c = 0; c < 4; ++c) m[c] = (uint32_t)(sum[c] / ws);
      uint32_t self = in.at(x, y);
      uint32_t v = 0;
      if (rule == kKeepAlpha) v = (self & 0xFF000000u) | m[0] | m[1] << 8 | m[2] << 16;
      if (rule == kAll) v = m[0] | m[1] << 8 | m[2] << 16 | m[3] << 24;
      if (rule == kAlphaOnly) v = m[3] << 24;
      out.px[(size_t)y * in.w + x] = v;
    }
  return out;
}

// What each blur code does, by the source's has-transparency flag.
struct BlurExpect {
  int code;
  uint8_t flag;
  EffectFn fn;
  bool h, v, weighted;
  Rule rule;
};

const BlurExpect kBlurs[] = {
    {2, 0, EffectKernelBlur, true, true, false, kKeepAlpha},
    {2, 1, EffectKernelBlur, true, true, true, kAll},
    {3, 0, EffectHorizontalBlur, true, false, false, kKeepAlpha},
    {3, 1, EffectHorizontalBlur, true, false, false, kAll},
    {4, 0, EffectVerticalBlur, false, true, false, kKeepAlpha},
    {4, 1, EffectVerticalBlur, false, true, false, kAll},
    {5, 0, EffectBoxBlur, true, true, false, kKeepAlpha},
    {5, 1, EffectBoxBlur, true, true, false, kAll},
    {6, 0, EffectSoftShadow, true, true, true, kAlphaOnly},
    {6, 1, EffectSoftShadow, true, true, true, kAlphaOnly},
    {7, 0, EffectBoxShadow, true, true, false, kKeepAlpha},
    {7, 1, EffectBoxShadow, true, true, false, kAlphaOnly},
};

Img RefBlur(const BlurExpect& e, const Img& src, Area ar, int32_t p) {
  int32_t r = p > 0 ? p : 1;
  Img im = Crop(src, ar.x0, ar.y0, ar.x1, ar.y1);
  if (e.h) im = RefPass(im, true, e.weighted, e.rule, r);
  if (e.v) im = RefPass(im, false, e.weighted, e.rule, r);
  return im;
}

TEST(EffectsBlur, MatchesWindowSumsForEveryCodeFlagRadiusAndArea) {
  const Img src = Noise(23, 17, 7);
  const Area areas[] = {{0, 0, 22, 16}, {3, 2, 19, 14}, {5, 4, 5, 9}, {0, 16, 22, 16}};
  const int32_t radii[] = {0, 1, 2, 7, 40, 256};
  for (const BlurExpect& e : kBlurs)
    for (const Area& ar : areas)
      for (int32_t p : radii) {
        Img got = RunEffect(e.fn, src, ar, p, 0, 0, e.flag);
        EXPECT_EQ(FirstDiff(got, RefBlur(e, src, ar, p)), -1)
            << "code " << e.code << " flag " << (int)e.flag << " p " << p << " area " << ar.x0 << "," << ar.y0
            << "-" << ar.x1 << "," << ar.y1;
      }
}

// The largest radius lays all 513 weights on a full window (K[512] is
// used) and, in short windows, only weights that are 0. Mid-sized windows
// hold the flat band of weights whole, in part, or only its tails; images
// longer than a window both ways have windows that are full.
TEST(EffectsBlur, LargestRadiusUsesEveryTapAndSurvivesWeightlessWindows) {
  const struct {
    int32_t w, h, r;
  } sizes[] = {{520, 186, 256}, {70, 90, 40}, {90, 70, 100}, {64, 45, 33},
               // Full windows inside both ways, moved along pixel by pixel:
               // tails of 5 weights, and of 9 over a wide band.
               {41, 30, 6}, {150, 97, 30}};
  for (const auto& sz : sizes) {
    const Img src = Noise(sz.w, sz.h, (uint32_t)sz.r);
    const Area whole = {0, 0, sz.w - 1, sz.h - 1};
    for (const BlurExpect& e : kBlurs) {
      if (!e.weighted || (e.code == 6 && e.flag == 1)) continue;  // the shadow ignores its flag
      Img got = RunEffect(e.fn, src, whole, sz.r, 0, 0, e.flag);
      EXPECT_EQ(FirstDiff(got, RefBlur(e, src, whole, sz.r)), -1) << "code " << e.code << " r " << sz.r;
    }
  }
  // Windows of at most 183 pixels meet only zero weights at radius 256:
  // the weighted mean divides by 1 and the pixel becomes 0.
  const Img small = Noise(40, 30, 12);
  for (const BlurExpect& e : kBlurs) {
    if (!e.weighted) continue;
    Img got = RunEffect(e.fn, small, {0, 0, 39, 29}, 256, 0, 0, e.flag);
    for (uint32_t p : got.px) ASSERT_EQ(p, 0u) << "code " << e.code;
  }
}

// Random sizes, areas and radii on one worker and on four (strips of
// columns whose row windows reach past the strip, or bands of rows): one-row
// and one-column areas, odd widths, fewer rows or columns than workers,
// radii past the image, and areas wide enough for full windows with long
// tails.
TEST(EffectsBlur, RandomSizesAreasAndRadiiOnOneAndFourWorkers) {
  struct Case {
    int32_t w, h, r;
    Area ar;
  };
  std::vector<Case> cases = {{1, 37, 3, {0, 0, 0, 36}},      {37, 1, 3, {0, 0, 36, 0}},   {1, 1, 5, {0, 0, 0, 0}},
                             {3, 2, 256, {0, 0, 2, 1}},      {61, 45, 30, {2, 3, 60, 44}}, {301, 23, 13, {0, 0, 300, 22}},
                             {23, 301, 13, {0, 0, 22, 300}}, {200, 60, 6, {5, 1, 198, 58}},
                             // The largest radius along a line longer than its window.
                             {7, 530, 256, {0, 0, 6, 529}},  {530, 5, 256, {0, 0, 529, 4}}};
  uint32_t seed = 77;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (int32_t)((seed >> 8) % n);
  };
  const int32_t radii[] = {0, 1, 2, 6, 13, 30, 100, 256};
  for (int i = 0; i < 14; ++i) {
    int32_t w = 1 + next(140), h = 1 + next(90);
    int32_t x0 = next((uint32_t)w), y0 = next((uint32_t)h);
    Area ar = {x0, y0, x0 + next((uint32_t)(w - x0)), y0 + next((uint32_t)(h - y0))};
    cases.push_back({w, h, radii[next(8)], ar});
  }
  for (const Case& c : cases) {
    const Img src = Noise(c.w, c.h, (uint32_t)(c.w * 3 + c.h + c.r));
    for (const BlurExpect& e : kBlurs) {
      const Img expected = RefBlur(e, src, c.ar, c.r);
      for (int8_t workers : {1, 4}) {
        Workers pool(workers);
        ASSERT_TRUE(pool.ok());
        Img got = RunEffect(e.fn, src, c.ar, c.r, 0, 0, e.flag);
        ASSERT_EQ(FirstDiff(got, expected), -1)
            << "code " << e.code << " flag " << (int)e.flag << " r " << c.r << " image " << c.w << "x" << c.h
            << " area " << c.ar.x0 << "," << c.ar.y0 << "-" << c.ar.x1 << "," << c.ar.y1 << ", " << (int)workers
            << " workers";
      }
    }
  }
}

// The means divide in single precision while a window's weights stay
// below 8192 and in double precision beyond: windows of 8191 and 8192
// pixels and far longer, kernel radii 27 and 28 (full windows weighing 7678
// and 8702) and 256 (weights up to 66,548). A white picture stays white
// (alpha alone for the soft shadow), each mean 1/(2d) above 255, where a
// quotient too coarse for its weights rounds down to 254; noise is checked
// against the window sums.
TEST(EffectsBlur, MeansExactOnBothSidesOfTheSinglePrecisionLimit) {
  const struct {
    int32_t w, h, r;
    int code;
    uint8_t flag;
    bool noise;
  } cases[] = {{8191, 1, 8191, 3, 1, true}, {8192, 1, 8192, 3, 1, false}, {1, 8191, 8191, 4, 1, true},
               {1, 8192, 8192, 5, 1, false}, {40000, 1, 40000, 3, 1, false}, {1, 40000, 40000, 4, 1, false},
               {70, 64, 27, 2, 1, true},     {70, 64, 28, 2, 1, true},      {64, 70, 27, 6, 0, true},
               {64, 70, 28, 6, 0, true},     {600, 60, 27, 2, 1, true},     {600, 600, 256, 2, 1, false},
               {600, 600, 256, 6, 0, false}};
  for (const auto& c : cases) {
    const BlurExpect* e = nullptr;
    for (const BlurExpect& b : kBlurs)
      if (b.code == c.code && b.flag == c.flag) e = &b;
    ASSERT_NE(e, nullptr);
    const Area whole = {0, 0, c.w - 1, c.h - 1};
    Img white = Noise(c.w, c.h, 1);
    std::fill(white.px.begin(), white.px.end(), 0xFFFFFFFFu);
    Img got = RunEffect(e->fn, white, whole, c.r, 0, 0, c.flag);
    const uint32_t expected = e->rule == kAlphaOnly ? 0xFF000000u : 0xFFFFFFFFu;
    EXPECT_EQ(std::count(got.px.begin(), got.px.end(), expected), (long)got.px.size())
        << "white, code " << c.code << " r " << c.r << " image " << c.w << "x" << c.h;
    if (!c.noise) continue;
    const Img noise = Noise(c.w, c.h, (uint32_t)c.r);
    got = RunEffect(e->fn, noise, whole, c.r, 0, 0, c.flag);
    EXPECT_EQ(FirstDiff(got, RefBlur(*e, noise, whole, c.r)), -1)
        << "noise, code " << c.code << " r " << c.r << " image " << c.w << "x" << c.h;
  }
}

TEST(EffectsBlur, HandWorkedRows) {
  // One row, blue 0, 30, 60, opaque. The box window is clipped at the ends;
  // the weighted window lays K[0] = 256, K[1] = 512 from its first pixel.
  Img row;
  row.w = 3;
  row.h = 1;
  row.px = {0xFF000000u, 0xFF00001Eu, 0xFF00003Cu};
  const struct {
    EffectFn fn;
    uint8_t flag;
    uint32_t blue[3];
  } cases[] = {
      {EffectHorizontalBlur, 0, {15, 30, 45}},
      {EffectKernelBlur, 1, {20, 30, 50}},
      {EffectBoxBlur, 1, {15, 30, 45}},
  };
  for (const auto& c : cases) {
    Img got = RunEffect(c.fn, row, {0, 0, 2, 0}, 1, 0, 0, c.flag);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got.px[i], 0xFF000000u | c.blue[i]) << i;
  }
}

TEST(EffectsBlur, RadiusZeroBlursAsRadiusOne) {
  const Img src = Noise(19, 13, 3);
  for (const BlurExpect& e : kBlurs) {
    Img zero = RunEffect(e.fn, src, {1, 1, 17, 11}, 0, 0, 0, e.flag);
    Img one = RunEffect(e.fn, src, {1, 1, 17, 11}, 1, 0, 0, e.flag);
    EXPECT_EQ(FirstDiff(zero, one), -1) << "code " << e.code;
    EXPECT_NE(FirstDiff(one, Crop(src, 1, 1, 17, 11)), -1) << "code " << e.code << " changed nothing";
  }
}

// ------------------------------------------------------------ mosaic

// The column (or row) bands of the mosaic: the grid line lies on the centre
// ⌊(hi + 1) / 2⌋ minus a multiple of s, the lowest such line not before lo.
std::vector<int32_t> RefBandStarts(int32_t lo, int32_t hi, int32_t s) {
  int32_t c = (hi + 1) / 2;
  int32_t g = c;
  while (g - s >= lo) g -= s;
  while (g < lo) g += s;
  std::vector<int32_t> starts = {lo};
  for (int32_t b = g; b <= hi; b += s)
    if (b != lo) starts.push_back(b);
  return starts;
}

Img RefMosaic(const Img& src, Area ar, int32_t p) {
  int32_t s = p > 0 ? p : 1;
  std::vector<int32_t> cols = RefBandStarts(ar.x0, ar.x1, s), rows = RefBandStarts(ar.y0, ar.y1, s);
  cols.push_back(ar.x1 + 1);
  rows.push_back(ar.y1 + 1);
  Img out = Crop(src, ar.x0, ar.y0, ar.x1, ar.y1);
  for (size_t bj = 0; bj + 1 < rows.size(); ++bj)
    for (size_t bi = 0; bi + 1 < cols.size(); ++bi) {
      uint64_t sum[3] = {0, 0, 0}, n = 0;
      for (int32_t y = rows[bj]; y < rows[bj + 1]; ++y)
        for (int32_t x = cols[bi]; x < cols[bi + 1]; ++x, ++n)
          for (int c = 0; c < 3; ++c) sum[c] += Chan(src.at(x, y), c);
      for (int32_t y = rows[bj]; y < rows[bj + 1]; ++y)
        for (int32_t x = cols[bi]; x < cols[bi + 1]; ++x) {
          uint32_t v = (src.at(x, y) & 0xFF000000u) | (uint32_t)(sum[0] / n) | (uint32_t)(sum[1] / n) << 8 |
                       (uint32_t)(sum[2] / n) << 16;
          out.px[(size_t)(y - ar.y0) * out.w + (x - ar.x0)] = v;
        }
    }
  return out;
}

TEST(EffectsMosaic, BandsRunThroughTheCentre) {
  // Worked by hand: width, block size, first column of every band.
  const struct {
    int32_t width, s;
    std::vector<int32_t> starts;
  } cases[] = {
      {10, 4, {0, 1, 5, 9}},   // centre 5: lines at 1, 5, 9
      {11, 4, {0, 1, 5, 9}},   // centre 11 / 2 = 5
      {13, 4, {0, 2, 6, 10}},  // centre 6
      {12, 3, {0, 3, 6, 9}},   // centre 6 is a multiple: no narrow first band
      {7, 20, {0, 3}},         // one line through the centre only
      {1, 5, {0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RefBandStarts(0, c.width - 1, c.s), c.starts) << c.width << "/" << c.s;
    // A picture whose blue is its column number: every pixel of a band then
    // holds the band's mean column.
    Img ramp;
    ramp.w = c.width;
    ramp.h = 2;
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < c.width; ++x) ramp.px.push_back(0x80000000u | (uint32_t)x);
    Img got = RunEffect(EffectMosaic, ramp, {0, 0, c.width - 1, 1}, c.s);
    std::vector<int32_t> ends = c.starts;
    ends.push_back(c.width);
    for (size_t b = 0; b + 1 < ends.size(); ++b)
      for (int32_t x = ends[b]; x < ends[b + 1]; ++x)
        EXPECT_EQ(got.px[(size_t)x], 0x80000000u | (uint32_t)((ends[b] + ends[b + 1] - 1) / 2))
            << c.width << "/" << c.s << " column " << x;
  }
}

TEST(EffectsMosaic, CellMeansOnOddAndEvenSizes) {
  const int32_t sizes[][2] = {{11, 7}, {12, 8}, {13, 10}, {1, 1}, {2, 9}};
  const int32_t blocks[] = {0, 1, 2, 3, 5, 20, 256};
  for (const auto& sz : sizes) {
    const Img src = Noise(sz[0], sz[1], (uint32_t)(sz[0] * 31 + sz[1]));
    for (int32_t p : blocks) {
      Area whole = {0, 0, sz[0] - 1, sz[1] - 1};
      EXPECT_EQ(FirstDiff(RunEffect(EffectMosaic, src, whole, p), RefMosaic(src, whole, p)), -1)
          << sz[0] << "x" << sz[1] << " p " << p;
    }
  }
  const Img src = Noise(20, 16, 5);
  for (int32_t p : blocks) {
    Area part = {3, 9, 17, 15};  // the centre line lies before the rows
    EXPECT_EQ(FirstDiff(RunEffect(EffectMosaic, src, part, p), RefMosaic(src, part, p)), -1) << "part p " << p;
  }
}

// ------------------------------------------------------------ waves

const float kRefDegree = 0.017453292f;

Img RefWave(const Img& src, Area ar, int32_t p, int32_t q, int32_t mode) {
  long double a = (mode == 1 || mode == 3) ? p : 0, b = (mode == 2 || mode == 3) ? p : 0;
  Img out = Crop(src, ar.x0, ar.y0, ar.x1, ar.y1);
  for (int32_t y = ar.y0; y <= ar.y1; ++y) {
    long long dx = (long long)(sinl((long double)(y + q) * (long double)kRefDegree) * a);
    for (int32_t x = ar.x0; x <= ar.x1; ++x) {
      long long dy = (long long)(cosl((long double)(x + q) * (long double)kRefDegree) * b);
      long long sx = x + dx, sy = y + dy;
      if (sx < ar.x0) sx = ar.x0;
      if (sx > ar.x1) sx = std::max(ar.x1 - 1, ar.x0);
      sy = std::min<long long>(std::max<long long>(sy, ar.y0), ar.y1);
      out.px[(size_t)(y - ar.y0) * out.w + (x - ar.x0)] = src.at((int32_t)sx, (int32_t)sy);
    }
  }
  return out;
}

TEST(EffectsWave, MatchesTheFormulaForEveryModeAmplitudeAndPhase) {
  const Img src = Noise(37, 29, 9);
  const Area areas[] = {{0, 0, 36, 28}, {6, 4, 30, 21}};
  const int32_t amps[] = {0, 3, -7, 60};
  const int32_t phases[] = {0, 90, -45, 400};
  for (int32_t mode = 1; mode <= 3; ++mode)
    for (const Area& ar : areas)
      for (int32_t p : amps)
        for (int32_t q : phases)
          EXPECT_EQ(FirstDiff(RunEffect(EffectWave, src, ar, p, q, mode), RefWave(src, ar, p, q, mode)), -1)
              << "mode " << mode << " p " << p << " q " << q << " area x0 " << ar.x0;
}

TEST(EffectsWave, HandWorkedOffsets) {
  // Columns numbered in blue, rows in green.
  Img grid;
  grid.w = 40;
  grid.h = 100;
  for (int32_t y = 0; y < grid.h; ++y)
    for (int32_t x = 0; x < grid.w; ++x) grid.px.push_back(0xFF000000u | (uint32_t)y << 8 | (uint32_t)x);
  auto col = [](uint32_t p) { return (int32_t)(p & 0xFF); };
  auto row = [](uint32_t p) { return (int32_t)((p >> 8) & 0xFF); };
  // 90 single-precision degrees fall just short of a right angle: sin is
  // below 1 and 10 x sin truncates to 9 (with an exact degree it is 10).
  Img h = RunEffect(EffectWave, grid, {0, 0, 39, 99}, 10, 0, 1);
  EXPECT_EQ(col(h.px[90 * 40 + 0]), 9);
  EXPECT_EQ(col(h.px[0]), 0);        // sin 0 = 0: row 0 stays
  EXPECT_EQ(col(h.px[90 * 40 + 35]), 38);  // 35 + 9 is past the right edge: x1 - 1
  // Vertical: column 0 with phase 0 has cos 1 exactly, so dy = p.
  Img v = RunEffect(EffectWave, grid, {0, 0, 39, 99}, 10, 0, 2);
  EXPECT_EQ(row(v.px[5 * 40 + 0]), 15);
  EXPECT_EQ(row(v.px[95 * 40 + 0]), 99);  // limited to the last row
  // Inside a sub-area the shifted columns are the area's own: amplitude 0
  // copies the area, not the image's left part.
  Img part = RunEffect(EffectWave, grid, {10, 20, 29, 39}, 0, 0, 1);
  EXPECT_EQ(FirstDiff(part, Crop(grid, 10, 20, 29, 39)), -1);
  // sin 290..309 degrees x 30 shifts every row far left: the area's first
  // column is where they stop.
  Img left = RunEffect(EffectWave, grid, {10, 20, 29, 39}, 30, 270, 1);
  for (int32_t j = 0; j < 20; ++j) EXPECT_EQ(col(left.px[(size_t)j * 20]), 10) << j;
}

TEST(EffectsWave, OnePixelWideAreaStaysInside) {
  const Img src = Noise(1, 12, 4);
  Img got = RunEffect(EffectWave, src, {0, 0, 0, 11}, 25, 90, 3);
  EXPECT_EQ(FirstDiff(got, RefWave(src, {0, 0, 0, 11}, 25, 90, 3)), -1);
  const Img wide = Noise(9, 12, 4);
  Img inner = RunEffect(EffectWave, wide, {4, 0, 4, 11}, 25, 90, 1);
  for (int32_t y = 0; y < 12; ++y) EXPECT_EQ(inner.px[(size_t)y], wide.at(4, y)) << y;
}

// ------------------------------------------------------------ swirl

Img RefSwirl(const Img& src, Area ar, int32_t p) {
  int32_t w = ar.x1 - ar.x0 + 1, h = ar.y1 - ar.y0 + 1, cx = w / 2, cy = h / 2;
  int32_t n = (int32_t)((std::hypot((double)w, (double)h) + 1.0) * 0.5 + 1.0);
  Img out = Crop(src, ar.x0, ar.y0, ar.x1, ar.y1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t d = (int32_t)std::hypot((double)std::abs(x - cx), (double)std::abs(y - cy));
      double theta = p / 10.0 + d * (-(double)p / (n * 10.0));
      int32_t c = (int32_t)(std::cos(theta * 0.017453292519444445) * 256.0);
      int32_t s = (int32_t)(std::sin(theta * 0.017453292519444445) * 256.0);
      int32_t sx = (((x - cx) * c - (y - cy) * s) >> 8) + cx;
      int32_t sy = (((x - cx) * s + (y - cy) * c) >> 8) + cy;
      sx = std::min(std::max(sx, 0), w - 1);
      sy = std::min(std::max(sy, 0), h - 1);
      out.px[(size_t)y * w + x] = src.at(ar.x0 + sx, ar.y0 + sy);
    }
  return out;
}

TEST(EffectsSwirl, ZeroAngleIsIdentityAndOthersMatchTheFormula) {
  const Img src = Noise(31, 24, 21);
  const Area areas[] = {{0, 0, 30, 23}, {0, 0, 29, 22}, {4, 3, 20, 20}, {7, 7, 7, 7}};
  for (const Area& ar : areas) {
    EXPECT_EQ(FirstDiff(RunEffect(EffectSwirl, src, ar, 0), Crop(src, ar.x0, ar.y0, ar.x1, ar.y1)), -1);
    for (int32_t p : {450, -900, 3600, 7})
      EXPECT_EQ(FirstDiff(RunEffect(EffectSwirl, src, ar, p), RefSwirl(src, ar, p)), -1) << "p " << p;
  }
}

TEST(EffectsSwirl, DistanceMapKeptForTheSameSizeOnly) {
  const Img a = Noise(17, 11, 1), b = Noise(16, 12, 2);
  RunEffect(EffectSwirl, a, {0, 0, 16, 10}, 300);
  const uint32_t builds = g_SwirlCache.builds;
  const uint16_t* map = g_SwirlCache.map;
  EXPECT_EQ(g_SwirlCache.w, 17);
  EXPECT_EQ(g_SwirlCache.h, 11);
  // Another image, same area size: the map is reused.
  RunEffect(EffectSwirl, b, {0, 0, 16, 10}, 300);
  EXPECT_EQ(g_SwirlCache.builds, builds);
  EXPECT_EQ(g_SwirlCache.map, map);
  // Spoiling the kept map shows it is really read: every pixel then turns
  // by the full angle, as at the centre.
  std::fill(g_SwirlCache.map, g_SwirlCache.map + 17 * 11, (uint16_t)0);
  Img spoilt = RunEffect(EffectSwirl, a, {0, 0, 16, 10}, 900);
  EXPECT_EQ(g_SwirlCache.builds, builds);
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 17; ++x) {
      // 90 degrees: cos x 256 truncates to 0, sin x 256 is 256.
      int32_t sx = std::min(std::max(-(y - 5) + 8, 0), 16), sy = std::min(std::max((x - 8) + 5, 0), 10);
      ASSERT_EQ(spoilt.px[(size_t)y * 17 + x], a.at(sx, sy)) << x << "," << y;
    }
  // Another size rebuilds it, and the result is right again.
  EXPECT_EQ(FirstDiff(RunEffect(EffectSwirl, b, {0, 0, 15, 11}, 300), RefSwirl(b, {0, 0, 15, 11}, 300)), -1);
  EXPECT_EQ(g_SwirlCache.builds, builds + 1);
  EXPECT_EQ(FirstDiff(RunEffect(EffectSwirl, a, {0, 0, 16, 10}, 300), RefSwirl(a, {0, 0, 16, 10}, 300)), -1);
  EXPECT_EQ(g_SwirlCache.builds, builds + 2);
  EXPECT_EQ(g_SwirlCache.w, 17);
  // The same width with another height is another size too.
  const Img c = Noise(17, 12, 3);
  EXPECT_EQ(FirstDiff(RunEffect(EffectSwirl, c, {0, 0, 16, 11}, 300), RefSwirl(c, {0, 0, 16, 11}, 300)), -1);
  EXPECT_EQ(g_SwirlCache.builds, builds + 3);
}

// ------------------------------------------------------------ scatter

const uint8_t kRefPerm[24][4] = {
    {3, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}, {1, 3, 2, 0}, {2, 1, 3, 0}, {1, 2, 3, 0},
    {3, 2, 0, 1}, {2, 3, 0, 1}, {3, 0, 2, 1}, {0, 3, 2, 1}, {2, 0, 3, 1}, {0, 2, 3, 1},
    {3, 1, 0, 2}, {1, 3, 0, 2}, {3, 0, 1, 2}, {0, 3, 1, 2}, {1, 0, 3, 2}, {0, 1, 3, 2},
    {2, 1, 0, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {0, 1, 2, 3},
};

// The blocks of every pass in the order they are scattered.
std::vector<std::pair<int32_t, int32_t>> RefScatterOrder(Area ar, int32_t p) {
  std::vector<std::pair<int32_t, int32_t>> order;
  for (int32_t k = 0; k < p / 2; ++k) {
    int32_t perRow = 0;
    for (int32_t x = ar.x0 + k; x < ar.x1; x += 2) ++perRow;
    for (int32_t y = ar.y0 + k; y < ar.y1; y += 2)
      for (int32_t x = ar.x0 + k; x < ar.x1; x += 2) order.push_back({x, y});
    for (int32_t y = ar.y1 - 1; y >= ar.y0 + k; y -= 2)
      for (int32_t t = 0; t < perRow; ++t) order.push_back({ar.x1 - 1 - k - 2 * t, y});
  }
  return order;
}

Img RefScatter(const Img& src, Area ar, int32_t p, unsigned seed) {
  Img out = Crop(src, ar.x0, ar.y0, ar.x1, ar.y1);
  std::srand(seed);
  for (auto [x, y] : RefScatterOrder(ar, p)) {
    size_t idx[4];
    idx[0] = (size_t)(y - ar.y0) * out.w + (x - ar.x0);
    idx[1] = idx[0] + 1;
    idx[2] = idx[0] + out.w;
    idx[3] = idx[2] + 1;
    const uint8_t* from = kRefPerm[std::rand() % 24];
    uint32_t old[4];
    for (int i = 0; i < 4; ++i) old[i] = out.px[idx[i]];
    for (int i = 0; i < 4; ++i) out.px[idx[i]] = (old[i] & 0xFF000000u) | (old[from[i]] & 0xFFFFFFu);
  }
  return out;
}

TEST(EffectsScatter, ReplaysThePassOrderWithAFixedSeed) {
  const int32_t sizes[][2] = {{8, 6}, {7, 5}, {2, 2}, {1, 1}, {3, 1}, {16, 9}};
  const int32_t passes[] = {0, 1, 2, 3, 6, 256};
  for (const auto& sz : sizes) {
    const Img src = Noise(sz[0], sz[1], (uint32_t)sz[0] * 7 + (uint32_t)sz[1]);
    Area whole = {0, 0, sz[0] - 1, sz[1] - 1};
    for (int32_t p : passes) {
      Img want = RefScatter(src, whole, p, 1234u + (unsigned)p);
      std::srand(1234u + (unsigned)p);
      EXPECT_EQ(FirstDiff(RunEffect(EffectScatter, src, whole, p), want), -1) << sz[0] << "x" << sz[1] << " p " << p;
    }
  }
  const Img src = Noise(14, 11, 8);
  Img want = RefScatter(src, {3, 2, 12, 9}, 6, 99u);
  std::srand(99u);
  EXPECT_EQ(FirstDiff(RunEffect(EffectScatter, src, {3, 2, 12, 9}, 6), want), -1);
}

TEST(EffectsScatter, TwoByTwoPassOrder) {
  // One pass over a 2 x 2 image: the forward block, then the backward one
  // at x1 - 1 - k = 0. Over 4 x 3 the backward sweep starts at the last
  // block row and column, and pass 1 adds its block at (1, 1) both ways.
  using P = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(RefScatterOrder({0, 0, 1, 1}, 2), (P{{0, 0}, {0, 0}}));
  EXPECT_EQ(RefScatterOrder({0, 0, 3, 2}, 4), (P{{0, 0}, {2, 0}, {2, 1}, {0, 1}, {1, 1}, {1, 1}}));
  // Colours are only moved within blocks and alpha bytes stay put.
  const Img src = Noise(10, 8, 77);
  std::srand(5);
  Img got = RunEffect(EffectScatter, src, {0, 0, 9, 7}, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(got.at(x, y) >> 24, src.at(x, y) >> 24);
  std::vector<uint32_t> a, b;
  for (uint32_t p : got.px) a.push_back(p & 0xFFFFFFu);
  for (uint32_t p : src.px) b.push_back(p & 0xFFFFFFu);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  EXPECT_NE(FirstDiff(got, src), -1);
}

// ------------------------------------------------------------ extreme values

// Operation values the script may send unchecked (waves and swirl take any
// integer): every effect stays inside its images, without overflow, and
// quickly.
TEST(EffectsExtremes, AnyOperationValueStaysInside) {
  const Img src = Noise(13, 9, 31);
  const EffectFn fns[] = {EffectKernelBlur, EffectHorizontalBlur, EffectVerticalBlur, EffectBoxBlur,
                          EffectSoftShadow,  EffectBoxShadow,      EffectScatter,      EffectMosaic,
                          EffectWave,        EffectSwirl};
  const int32_t values[] = {INT32_MIN, -1000000, -1, 1000000, INT32_MAX};
  for (size_t f = 0; f < sizeof fns / sizeof fns[0]; ++f)
    for (int32_t p : values)
      for (int32_t q : {INT32_MIN, 0, INT32_MAX})
        for (const Area& ar : {Area{0, 0, 12, 8}, Area{2, 3, 9, 7}}) {
          Img got = RunEffect(fns[f], src, ar, p, q, 3, 1);
          // Every pixel comes from the area (the shadows make their own).
          if (fns[f] == EffectWave || fns[f] == EffectSwirl) {
            Img area = Crop(src, ar.x0, ar.y0, ar.x1, ar.y1);
            for (uint32_t px : got.px)
              ASSERT_NE(std::find(area.px.begin(), area.px.end(), px), area.px.end()) << f << " p " << p;
          }
        }
  // The swirl's extreme angles still match the formula's tables.
  for (int32_t p : {INT32_MIN, INT32_MAX})
    EXPECT_EQ(FirstDiff(RunEffect(EffectSwirl, src, {0, 0, 12, 8}, p), RefSwirl(src, {0, 0, 12, 8}, p)), -1);
}

// ------------------------------------------------------------ allocation failure

int g_allocCalls = 0;
int g_failAt = 0;
void* FailingAlloc(size_t bytes) {
  if (++g_allocCalls == g_failAt) return nullptr;
  return std::malloc(bytes);
}

class EffectsAllocation : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCoreFloor();
  }
  void TearDown() override {
    g_EffectTempAlloc = saved_;
    ResetCoreFloor();
  }
  EffectAllocFn saved_ = g_EffectTempAlloc;
};

// Every temporary allocation of every effect, failed in turn: -1, the
// fatal 104030 report, and (under the leak checker) nothing left allocated.
TEST_F(EffectsAllocation, EachTemporaryFailureReportsAndFrees) {
  const Img src = Noise(21, 15, 6);
  const struct {
    const char* name;
    EffectFn fn;
    uint8_t flag;
    int allocations;
  } cases[] = {
      {"kernel blur", EffectKernelBlur, 1, 3},  {"box blur", EffectBoxBlur, 0, 2},
      {"horizontal", EffectHorizontalBlur, 0, 0}, {"vertical", EffectVerticalBlur, 1, 1},
      {"soft shadow", EffectSoftShadow, 0, 3},  {"box shadow", EffectBoxShadow, 1, 2},
      {"wave", EffectWave, 0, 1},                 {"swirl", EffectSwirl, 0, 2},
      {"mosaic", EffectMosaic, 0, 0},             {"scatter", EffectScatter, 0, 0},
  };
  for (const auto& c : cases) {
    // A fresh swirl size each time so that its map must be built.
    Area ar = {0, 0, 20, 14};
    for (int n = 1; n <= c.allocations; ++n) {
      g_EffectTempAlloc = FailingAlloc;
      g_allocCalls = 0;
      g_failAt = n;
      g_LastReportCode = 0;
      g_StopFlag = 0;
      if (c.fn == EffectSwirl) ar.x1 = 20 - n;
      int status = 0;
      RunEffect(c.fn, src, ar, 3, 0, 3, c.flag, &status);
      EXPECT_EQ(status, -1) << c.name << " allocation " << n;
      EXPECT_EQ(g_LastReportCode, 104030u) << c.name << " allocation " << n;
      EXPECT_NE(g_StopFlag, 0) << c.name;
    }
    // With every allocation granted the effect runs and counts as many.
    g_EffectTempAlloc = FailingAlloc;
    g_allocCalls = 0;
    g_failAt = 0;
    g_LastReportCode = 0;
    ar.x1 = 20 - c.allocations - 1;
    int status = -1;
    RunEffect(c.fn, src, ar, 3, 0, 3, c.flag, &status);
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_EQ(g_allocCalls, c.allocations) << c.name;
    EXPECT_EQ(g_LastReportCode, 0u) << c.name;
  }
}

TEST_F(EffectsAllocation, FailedSwirlRebuildKeepsTheOldMap) {
  const Img src = Noise(30, 20, 13);
  RunEffect(EffectSwirl, src, {0, 0, 26, 18}, 200);
  const uint32_t builds = g_SwirlCache.builds;
  g_EffectTempAlloc = FailingAlloc;
  g_allocCalls = 0;
  g_failAt = 2;  // the angle tables succeed, the new map does not
  int status = 0;
  RunEffect(EffectSwirl, src, {0, 0, 25, 18}, 200, 0, 0, 0, &status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(g_SwirlCache.w, 27);
  EXPECT_EQ(g_SwirlCache.builds, builds);
  g_failAt = 0;
  EXPECT_EQ(FirstDiff(RunEffect(EffectSwirl, src, {0, 0, 26, 18}, 200), RefSwirl(src, {0, 0, 26, 18}, 200)), -1);
  EXPECT_EQ(g_SwirlCache.builds, builds);
}

}  // namespace
