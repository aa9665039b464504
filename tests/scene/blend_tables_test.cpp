// Blend modes: every mode's kernels in all situations against the mode
// formulas written out here, on an odd-length row (so the odd last pixel's
// finish runs), with either span kernel set installed; the lookup tables'
// edge values; the mask weights; the clamped kernel lookup.
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>
#include "scene/blend_tables.h"
#include "scene/span_kernels.h"

namespace {

using Bytes = std::vector<uint8_t>;

int Mn(int a, int b) { return a < b ? a : b; }
int Mx(int a, int b) { return a > b ? a : b; }

// R_m(s, d), one channel.
int Result(int m, int s, int d) {
  // Integer divisions truncate, and the results are meant to fit a byte for s and d in 0..255. A
  // mode outside 0..18 falls through to -1, which no byte can equal.
  switch (m) {
    case 0: return s;
    case 1: return Mn(s + d, 255);
    case 2: return Mx(s - d, 0);
    case 3: return (s * d) / 255;
    // d = 0 is handled apart because it is the divisor: a black source gives 0, any other gives
    // 255.
    case 4: return d == 0 ? (s == 0 ? 0 : 255) : Mn((255 * s) / d, 255);
    case 5: return s + d - (s * d) / 255;
    case 6: return Mx(s, d);
    case 7: return Mn(s, d);
    case 8: return std::abs(s - d);
    case 9: return s + d - 2 * ((s * d) / 255);
    // d = 128 needs its own case: the last formula would give 2 * 128 - 257 = -1 for s = 0, which
    // turns into 255 when stored as a byte. Mode 14 below is the same formula with s and d
    // swapped.
    case 10: return d < 128 ? (2 * s * d) / 255 : d == 128 ? s : 2 * d - 257 + ((512 - 2 * d) * s) / 255;
    // The divisor 256 - s is at least 1, so s = 255 needs no special case: d = 0 stays 0 and any
    // larger d reaches the clamp.
    case 11: return Mn((256 * d) / (256 - s), 255);
    case 12: return Mx(255 - (256 * (255 - d)) / (s + 1), 0);
    case 13: return Mx(s + d - 255, 0);
    case 14: return s < 128 ? (2 * s * d) / 255 : s == 128 ? d : 2 * s - 257 + ((512 - 2 * s) * d) / 255;
    case 15: {
      // 256 - d is at least 1, so the root is real. The factor s - 128 is zero at s = 128, which
      // gives d back. Example: s = 255, d = 0 has root 16 and e2 = 16384 - 16 * 768 = 4096, so the
      // result is (127 * 4096) >> 15 = 15.
      double root = std::sqrt(256.0 - d);
      int e1 = (int)std::trunc(16384.0 - root), e2 = (int)std::trunc(16384.0 - root * (768 - 8 * d));
      int r = s < 128 ? d + (((s - 128) * e1) >> 15)
              : d <= 32 ? d + (((s - 128) * e2) >> 15)
                        : d + (((s - 128) * e1) >> 16);
      return Mn(Mx(r, 0), 255);
    }
    case 16:
      // The two early returns keep the divisors 2 * s and 510 - 2 * s from being zero. Example: s
      // = 64, d = 200 gives 255 * 73 / 128, truncated to 145.
      if (s == 0) return 0;
      if (s == 255) return 255;
      if (s < 128) return Mx((int)std::trunc(255.0 * (2 * s + d - 255) / (2 * s)), 0);
      return Mn((255 * d) / (510 - 2 * s), 255);
    case 17: return Mn(Mx(2 * s + d - 256, 0), 255);
    case 18: return s < 128 ? Mn(d, 2 * s) : Mx(d, 2 * s - 255);
  }
  return -1;
}

enum Situation { kOpaqueFull, kOpaquePartial, kAlphaFull, kAlphaPartial, kMaskFull, kMaskPartial, kMaskAlpha };
const char* const kSituationNames[] = {"opaque 256", "opaque a", "alpha 256", "alpha a", "mask 256", "mask a", "mask-alpha"};

// The expected row for mode m in situation k. roundedMean: the SIMD set is
// installed (slot 4 at a = 128).
Bytes Expected(int m, Situation k, const Bytes& d0, const Bytes& s, const Bytes& mask, int a, bool roundedMean) {
  Bytes d = d0;
  // Bytes below groupEnd belong to whole pairs of pixels, the rest to the odd last pixel. With n =
  // 44 the pairs end at 40 and bytes 40..43 are the finish, which rounds differently in several
  // cases below.
  size_t n = d.size(), groupEnd = n & ~(size_t)7;
  for (size_t i = 0; i < n; ++i) {
    size_t px = i & ~(size_t)3;
    // Source alpha A and mask weight M are per pixel: A comes from the pixel's fourth byte, M from
    // looking up its first mask byte.
    int c = (int)(i & 3), dd = d0[i], ss = s[i], A = s[px + 3], M = g_MaskWeightTable[mask[px]];
    bool finish = i >= groupEnd;
    int r = Result(m, ss, dd);
    int out = dd;
    switch (k) {
      case kOpaqueFull:
        // Opaque situations write the alpha byte like any other channel. The ss + 1 lets a source
        // of 255 keep the destination exactly: (dd * 256) >> 8.
        if (m == 3) out = (dd * (ss + 1)) >> 8;
        else if (m == 5 && !finish) out = Mn(dd + Mx(ss - ((dd * (ss + 1)) >> 8), 0), 255);
        else out = r;
        break;
      case kOpaquePartial:
        // The two means differ on odd values: for 3 and 5 the rounded one gives 4, the halved one
        // 1 + 2 = 3.
        if (m == 0 && !finish && a == 128) out = roundedMean ? (ss + dd + 1) >> 1 : (ss >> 1) + (dd >> 1);
        else if (m == 1 && !finish) out = Mn(dd + ((ss * a) >> 8), 255);
        else if (m == 8) out = dd + (int)std::trunc((r - dd) * a / 256.0);
        else out = dd + (((r - dd) * a) >> 8);
        break;
      case kAlphaFull:
        // The weights add up to 257, so A = 255 yields exactly ss and A = 0 exactly dd. In pixel
        // pairs this also blends the alpha byte; the finish and the other modes leave alpha alone.
        if (m == 0 && !finish) out = (dd * (256 - A) + ss * (A + 1)) >> 8;
        else if (c != 3) out = dd + (((r - dd) * (A + 1)) >> 8);
        break;
      case kAlphaPartial:
        if (m == 0) {
          int w = (A * a) >> 8;
          if (!finish) out = (dd * (256 - w) + ss * (w + 1)) >> 8;
          else if (c != 3) out = ((dd * (256 - w)) >> 8) + ((ss * (w + 1)) >> 8);
        } else if (c != 3) {
          out = dd + (((r - dd) * (((A + 1) * a) >> 8)) >> 8);
        }
        break;
      case kMaskFull:
      case kMaskPartial:
        // Weights of 1 and below, negatives included, leave the pixel untouched. Mode 0 at full
        // opacity subtracts, so it rounds the other way: dd = 10, ss = 11, M = 128 gives 11, while
        // the added form gives 10. The opacity a is not used, since M stands for the whole weight.
        if (c != 3 && M > 1) out = (m == 0 && k == kMaskFull) ? dd - (((dd - ss) * M) >> 8) : dd + (((r - dd) * M) >> 8);
        break;
      case kMaskAlpha:
        // Modes 0 and 1 weigh with A instead of A + 1, so even A = 255 with M = 256 falls short of
        // full: a difference of 255 moves the result by 254.
        if (c != 3 && M > 1) out = dd + (((r - dd) * (m <= 1 ? A * M : M * (A + 1))) >> 16);
        break;
    }
    d[i] = (uint8_t)out;
  }
  return d;
}

Bytes RandomRow(std::mt19937& rng, size_t n) {
  Bytes row(n);
  for (auto& b : row) b = (uint8_t)rng();
  // Some runs of opaque and clear pixels for the packed shortcuts.
  for (size_t p = 0; p + 3 < n; p += 4) {
    // In an 11-pixel row, pixels 0..3 become opaque, 4..7 keep random alpha and 8..10 become
    // clear.
    if (p % 32 < 16) row[p + 3] = (p % 64 < 32) ? 255 : 0;
  }
  return row;
}

struct BlendTablesTest : ::testing::Test {
  static void SetUpTestSuite() { BuildBlendTables(); }
  // The tests install span kernel sets in a global; this puts the plain set back even when an
  // ASSERT has ended a test early.
  void TearDown() override { g_SpanKernelTable = PlainSpanKernels(); }
};

}  // namespace

TEST_F(BlendTablesTest, EveryModeAndSituationFollowsTheFormulas) {
  std::mt19937 rng(7);
  // Weights from the builder's range: negative, 0, 1, up to 256.
  for (int i = 0; i < 256; ++i) g_MaskWeightTable[i] = (i * 37) % 300 - 43 > 256 ? 256 : (i * 37) % 300 - 43;
  const size_t kRow = 4 * 11;  // 11 pixels: the last one is the odd finish
  struct Installed {
    const SpanKernelTable* set;
    bool roundedMean;
  };
  // Must come before the set list, which chooses kernels by g_CpuFeatures.
  DetectCpuFeatures();
  std::vector<Installed> sets = {{&PlainSpanKernels(), false},
                                 {&SimdSpanKernels(), true},
                                 {&SpanKernelSetForLevel(3, g_CpuFeatures), true}};
  // Widths for which the lookup returns null are skipped.
  for (int width = 1; width < kSimdSpanWidths; ++width)
    if (const SpanKernelTable* t = SimdSpanKernelsOfWidth(width, g_CpuFeatures)) sets.push_back({t, true});
  for (const Installed& inst : sets) {
    g_SpanKernelTable = *inst.set;
    for (int round = 0; round < 30; ++round) {
      Bytes d = RandomRow(rng, kRow), s = RandomRow(rng, kRow), mask = RandomRow(rng, kRow);
      for (int m = 0; m < kBlendModeCount; ++m) {
        // 128 has its own formula in mode 0; 127 and 129 check that its neighbours don't take it,
        // 1 and 255 are the ends of the partial range.
        for (int a : {1, 127, 128, 129, 255}) {
          for (int k = kOpaqueFull; k <= kMaskAlpha; ++k) {
            Situation sit = (Situation)k;
            bool full = sit == kOpaqueFull || sit == kAlphaFull || sit == kMaskFull;
            int opacity = full ? 256 : a;
            Bytes got = d;
            switch (sit) {
              case kOpaqueFull:
              case kOpaquePartial:
                LookupOpaqueKernel(m, opacity)(got.data(), s.data(), opacity, kRow);
                break;
              case kAlphaFull:
              case kAlphaPartial:
                LookupAlphaKernel(m, opacity)(got.data(), s.data(), opacity, kRow);
                break;
              case kMaskFull:
              case kMaskPartial:
                // The opacity only selects the kernel here and is not passed on; the strength
                // comes from g_MaskWeightTable.
                LookupMaskKernel(m, opacity)(got.data(), s.data(), mask.data(), 100, 0, kRow);
                break;
              case kMaskAlpha:
                LookupMaskAlphaKernel(m)(got.data(), s.data(), mask.data(), 100, 0, kRow);
                break;
            }
            Bytes want = Expected(m, sit, d, s, mask, opacity, inst.roundedMean);
            ASSERT_EQ(want, got) << "mode " << m << " " << kSituationNames[k] << " a " << opacity
                                 << (inst.roundedMean ? " simd" : " plain");
          }
        }
      }
    }
  }
}

TEST_F(BlendTablesTest, ModeTableEdges) {
  // Indexed by mode, then source, then destination.
  const auto& t = g_BlendLookupTables.mode;
  for (int d = 0; d < 256; ++d) {
    EXPECT_EQ(d, t[14][128][d]) << "hard light with s = 128 gives d";
    EXPECT_EQ(Mn(256 * d, 255), t[11][255][d]) << "dodge with s = 255";
    EXPECT_EQ(d == 255 ? 255 : 0, t[12][0][d]) << "burn with s = 0";
    EXPECT_EQ(0, t[16][0][d]) << "vivid light with s = 0";
    EXPECT_EQ(255, t[16][255][d]) << "vivid light with s = 255";
  }
  for (int s = 0; s < 256; ++s) EXPECT_EQ(s, t[10][s][128]) << "overlay with d = 128 gives s";
  for (int s = 0; s < 256; ++s)
    for (int d = 0; d < 256; ++d) ASSERT_EQ(Result(3, s, d), t[3][s][d]) << "product table";
  // Neutral sources through the full-opacity kernels leave the destination.
  Bytes d = {0, 1, 77, 128, 200, 254, 255, 9, 30, 31, 32, 33};
  // Twelve bytes are three pixels, so each neutral source passes through both a pixel pair and the
  // odd finish.
  struct Neutral {
    int mode;
    uint8_t source;
  } cases[] = {{5, 0}, {3, 255}, {1, 0}, {6, 0}};
  for (const Neutral& c : cases) {
    Bytes s(d.size(), c.source), got = d;
    LookupOpaqueKernel(c.mode, 256)(got.data(), s.data(), 256, got.size());
    EXPECT_EQ(d, got) << "mode " << c.mode;
  }
  // Normal at full opacity on an opaque source copies, alpha included.
  Bytes s = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, got = d;
  LookupOpaqueKernel(0, 256)(got.data(), s.data(), 256, got.size());
  EXPECT_EQ(s, got);
}

TEST_F(BlendTablesTest, SmallTables) {
  const BlendLookupTables& t = g_BlendLookupTables;
  EXPECT_EQ(0, t.division[0][200]);
  // Divisor first, then value: 255 * 256 / 3 = 21760. A zero divisor yields 0 in the check above.
  EXPECT_EQ(21760, t.division[3][255]);
  EXPECT_EQ(256, t.division[7][7]);
  EXPECT_EQ(255, t.clampTable[510]);
  EXPECT_EQ(100, t.clampTable[100]);
  // Index 255 stands for zero, so negative differences read 0 and positive ones read themselves.
  EXPECT_EQ(0, t.excess[255 - 40]);
  EXPECT_EQ(40, t.excess[255 + 40]);
  // The expected values match a * (v - 255) / 256 truncated: 3 * -1 / 256 becomes 0, 256 * -1 /
  // 256 is -1.
  EXPECT_EQ(-255, t.scaled[256][0]);
  EXPECT_EQ(0, t.scaled[3][254]) << "truncation toward zero";
  EXPECT_EQ(-1, t.scaled[256][254]);
  // These match w * (i - 255) / 255: 256 * 256 / 255 truncates to 257, and 256 * 255 / 255 is 256.
  EXPECT_EQ(257, t.signedProduct[256][511]);
  EXPECT_EQ(256, t.signedProduct[256][510]);
  EXPECT_EQ(-1, t.signedProduct[255][254]);
  EXPECT_EQ(0, t.signedProduct[0][0]);
}

TEST_F(BlendTablesTest, MaskWeights) {
  int32_t w[256];
  // Hard edge at threshold 128: bytes from 128 on draw at the opacity.
  ComputeMaskWeights(w, 128, 256, 256);
  EXPECT_EQ(0, w[127]);
  EXPECT_EQ(256, w[128]);
  ComputeMaskWeights(w, 128, 256, 128);
  EXPECT_EQ(128, w[255]);
  ComputeMaskWeights(w, 0, 256, 256);
  EXPECT_EQ(0, w[255]);
  // Softness 0: the uniform weight min(t, 255) + 1.
  ComputeMaskWeights(w, 100, 0, 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(101, w[i]);
  ComputeMaskWeights(w, 256, 0, 256);
  EXPECT_EQ(256, w[0]);
  // Soft edge, no lower bound: ((i·s) >> 1) + (s >> 1)·t - 128·s + t.
  ComputeMaskWeights(w, 64, 64, 256);
  // Only the top is clamped. With i = 0 the sum is 2048 - 8192 + 64 = -6080, so the weight is
  // -6079; i = 255 adds 8160 and reaches the limit, 256.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(Mn(((i * 64) >> 1) + 32 * 64 - 128 * 64 + 64, 255) + 1, w[i]) << i;
  EXPECT_LT(w[0], 0);
  // Opacity is held to 0..256: no weight beyond 256 from a stored 300.
  ComputeMaskWeights(w, 256, 256, 300);
  EXPECT_EQ(256, w[255]);
  ComputeMaskWeights(w, 50, 32767, 256);
  EXPECT_LE(w[255], 256);
  ComputeMaskWeights(w, 0, -32768, -20);
  EXPECT_EQ(0, w[3]);
}

TEST_F(BlendTablesTest, KernelIndexIsClamped) {
  EXPECT_EQ(0, BlendKernelIndex(0, 0));
  EXPECT_EQ(0, BlendKernelIndex(0, 255));
  EXPECT_EQ(1, BlendKernelIndex(0, 256));
  // The index is twice the mode, plus one for opacity 256 and up. Modes are held to 0..18, so mode
  // 18 at full opacity gives 2 * 18 + 1 = 37, the highest index.
  EXPECT_EQ(37, BlendKernelIndex(18, 256));
  EXPECT_EQ(1, BlendKernelIndex(-5, 300));
  EXPECT_EQ(36, BlendKernelIndex(100, -7));
  EXPECT_EQ(37, BlendKernelIndex(127, 511));
  EXPECT_EQ(0, BlendKernelIndex(-128, -32768));
  // Whatever a layer stores, the lookup yields a kernel.
  for (int mode = -200; mode <= 200; mode += 7)
    for (int opacity : {-32768, -1, 0, 1, 255, 256, 257, 511, 512, 32767}) {
      ASSERT_NE(nullptr, LookupOpaqueKernel(mode, opacity));
      ASSERT_NE(nullptr, LookupAlphaKernel(mode, opacity));
      ASSERT_NE(nullptr, LookupMaskKernel(mode, opacity));
      ASSERT_NE(nullptr, LookupMaskAlphaKernel(mode));
    }
  // Mask-alpha always takes the mode's first entry.
  EXPECT_EQ(g_BlendKernelTables.maskAlpha[2 * 4], LookupMaskAlphaKernel(4));
  // A stored opacity above 256 blends as full opacity, not past the table.
  Bytes d(8, 10), s(8, 200), got = d;
  // Mode 300 is held to 18, so each byte becomes max(10, 2 * 200 - 255) = 145.
  LookupOpaqueKernel(300, 300)(got.data(), s.data(), 300, 8);
  Bytes want = d;
  for (size_t i = 0; i < 8; ++i) want[i] = (uint8_t)Result(18, s[i], d[i]);
  EXPECT_EQ(want, got);
}
