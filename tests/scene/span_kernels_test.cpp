// Span kernels: every slot of both sets against its formula written out
// here, the plain and the SIMD set byte for byte on random rows, the edge
// cases of fills, opacity, mask and transparent blends, and the choice of
// the set from the CPU flags and the player's settings.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include "core/user_settings.h"
#include "scene/blend_tables.h"
#include "scene/span_kernels.h"

namespace {

using Bytes = std::vector<uint8_t>;

const int kOpacities[] = {0, 1, 127, 128, 129, 255, 256};

// Rows whose pixels are opaque, clear or random in runs, so that the packed
// shortcuts for four opaque or four clear pixels are met as well.
Bytes RandomRow(std::mt19937& rng, size_t n) {
  Bytes row(n);
  for (auto& b : row) b = (uint8_t)rng();
  int kind = 0;
  for (size_t p = 0; p + 3 < n; p += 4) {
    if (p % 32 == 0) kind = (int)(rng() % 4);  // runs of 8 pixels
    if (kind == 1) row[p + 3] = 255;
    if (kind == 2) row[p + 3] = 0;
  }
  return row;
}

// A weight table with everything the mask kernels must tell apart: negative,
// 0, 1, 2, mid values and 256.
void RandomWeights(std::mt19937& rng) {
  const int special[] = {-70000, -1, 0, 1, 2, 3, 128, 255, 256};
  for (int i = 0; i < 256; ++i)
    g_MaskWeightTable[i] = (rng() % 3 == 0) ? special[rng() % 9] : (int)(rng() % 300) - 40;
  for (int i = 0; i < 256; ++i)
    if (g_MaskWeightTable[i] > 256) g_MaskWeightTable[i] = 256;
}

// ---------------------------------------------------------------- the formulas
int Mn(int a, int b) { return a < b ? a : b; }
int Mx(int a, int b) { return a > b ? a : b; }
uint8_t Cl(long long v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

// Reference of one slot over a whole row (dst updated in place). roundedMean
// selects the SIMD answer of slots 4 and 8 at a = 128.
struct Args {
  int a = 0, b = 0;
  const uint8_t* mask = nullptr;
  const uint8_t* y = nullptr;  // slot 8's b-source
};

void Reference(int slot, uint8_t* d, const uint8_t* s, size_t n, const Args& x, bool roundedMean) {
  size_t groupEnd = n & ~(size_t)7;  // bytes before this take the packed formula
  size_t pixels = n / 4;
  auto perPixel = [&](auto f) {
    for (size_t p = 0; p < pixels; ++p) f(d + 4 * p, s + 4 * p, p, 4 * p >= groupEnd);
  };
  switch (slot) {
    case 4:
    case 8:
      for (size_t i = 0; i < n; ++i) {
        int dd = slot == 4 ? d[i] : s[i], ss = slot == 4 ? s[i] : x.y[i], a = x.a;
        int r;
        if (i >= groupEnd) r = dd + (((ss - dd) * a) >> 8);
        else if (a < 128) r = dd + (((ss - dd) * a) >> 8);
        else if (a > 128) r = ss + (((dd - ss) * (256 - a)) >> 8);
        else r = roundedMean ? (ss + dd + 1) >> 1 : (ss >> 1) + (dd >> 1);
        d[i] = (uint8_t)r;
      }
      break;
    case 5:
      perPixel([&](uint8_t* dp, const uint8_t* sp, size_t, bool finish) {
        int A = sp[3];
        for (int c = 0; c < (finish ? 3 : 4); ++c)
          dp[c] = finish ? (uint8_t)(dp[c] + (((sp[c] - dp[c]) * (A + 1)) >> 8))
                         : (uint8_t)((dp[c] * (256 - A) + sp[c] * (A + 1)) >> 8);
      });
      break;
    case 6:
      perPixel([&](uint8_t* dp, const uint8_t* sp, size_t, bool finish) {
        int w = (sp[3] * x.a) >> 8;
        for (int c = 0; c < (finish ? 3 : 4); ++c)
          dp[c] = finish ? (uint8_t)(((dp[c] * (256 - w)) >> 8) + ((sp[c] * (w + 1)) >> 8))
                         : (uint8_t)((dp[c] * (256 - w) + sp[c] * (w + 1)) >> 8);
      });
      break;
    case 7:
      perPixel([&](uint8_t* dp, const uint8_t* sp, size_t p, bool) {
        int w = g_MaskWeightTable[x.mask[4 * p]];
        if (w > 1)
          for (int c = 0; c < 3; ++c) dp[c] = (uint8_t)(dp[c] - (((dp[c] - sp[c]) * w) >> 8));
      });
      break;
    case 9:
      for (size_t i = 0; i < n; ++i) d[i] = (uint8_t)Mn(d[i] + s[i], 255);
      break;
    case 10:
      for (size_t i = 0; i < n; ++i)
        d[i] = i >= groupEnd ? (uint8_t)(d[i] + (((Mn(d[i] + s[i], 255) - d[i]) * x.a) >> 8))
                             : (uint8_t)Mn(d[i] + ((s[i] * x.a) >> 8), 255);
      break;
    case 11:
    case 12:
      perPixel([&](uint8_t* dp, const uint8_t* sp, size_t, bool) {
        int w = slot == 11 ? sp[3] + 1 : ((sp[3] + 1) * x.a) >> 8;
        for (int c = 0; c < 3; ++c) dp[c] = (uint8_t)(dp[c] + (((Mn(dp[c] + sp[c], 255) - dp[c]) * w) >> 8));
      });
      break;
    case 13:
      for (size_t i = 0; i < n; ++i) d[i] = (uint8_t)Mx(s[i] - d[i], 0);
      break;
    case 14:
      for (size_t i = 0; i < n; ++i) d[i] = (uint8_t)((d[i] * (s[i] + 1)) >> 8);
      break;
    case 15:
      for (size_t i = 0; i < n; ++i)
        d[i] = i >= groupEnd ? (uint8_t)(s[i] + d[i] - s[i] * d[i] / 255)
                             : (uint8_t)Mn(d[i] + Mx(s[i] - ((d[i] * (s[i] + 1)) >> 8), 0), 255);
      break;
    case 16:
      for (size_t i = 0; i < n; ++i) {
        int r = s[i] + d[i] - s[i] * d[i] / 255;
        d[i] = (uint8_t)(d[i] + (((r - d[i]) * x.a) >> 8));
      }
      break;
    case 17:
      for (size_t i = 0; i < n; ++i) d[i] = (uint8_t)Mx(s[i], d[i]);
      break;
    case 18:
      for (size_t i = 0; i < n; ++i) d[i] = (uint8_t)Mn(s[i], d[i]);
      break;
    case 19:
      for (size_t i = 0; i < n; ++i) d[i] = (uint8_t)Mx(s[i] + d[i] - 255, 0);
      break;
    case 20:
      for (size_t i = 0; i < n; ++i) d[i] = (uint8_t)Mn(Mx(d[i] + 2 * s[i] - 256, 0), 255);
      break;
    case 22:
    case 24:
      perPixel([&](uint8_t* dp, const uint8_t* sp, size_t, bool) {
        int dA = slot == 24 ? (dp[3] * x.a) >> 8 : dp[3], A = sp[3];
        int ap = dA + A - dA * A / 255;
        dp[3] = (uint8_t)ap;
        int w = ap == 0 ? 0 : A * 256 / ap;
        for (int c = 0; c < 3; ++c) dp[c] = Cl(dp[c] + (((sp[c] - dp[c]) * w) >> 8));
      });
      break;
    case 23:
      perPixel([&](uint8_t* dp, const uint8_t* sp, size_t, bool) {
        int dA = dp[3], A = sp[3];
        int ap = dA + (((A - dA * A / 255) * x.a) >> 8);
        dp[3] = Cl(ap);
        long long w = ap == 0 ? 0 : (long long)(A * 256 / ap) * x.a;
        for (int c = 0; c < 3; ++c) dp[c] = Cl(dp[c] + (((sp[c] - dp[c]) * w) >> 16));
      });
      break;
    case 25:
      perPixel([&](uint8_t* dp, const uint8_t* sp, size_t, bool) {
        int dA = (dp[3] * x.a) >> 8, A = sp[3];
        int ap = dA + (((A - (((A + 1) * dA) >> 8)) * x.b) >> 8);
        dp[3] = Cl(ap);
        for (int c = 0; c < 3; ++c) dp[c] = Cl(dp[c] + ((((sp[c] - dp[c]) * x.b) >> 8) * A) / (ap + 1));
      });
      break;
    default:
      FAIL() << "no reference for slot " << slot;
  }
}

// Runs one slot of a set on a copy of dst.
void RunSlot(const SpanKernelTable& t, int slot, uint8_t* d, const uint8_t* s, size_t n, const Args& x) {
  switch (slot) {
    case 4: t.opacityBlend(d, s, x.a, n); break;
    case 5: t.alphaBlend(d, s, n); break;
    case 6: t.alphaBlendOpacity(d, s, x.a, n); break;
    case 7: t.maskBlend(d, s, x.mask, n); break;
    case 8: t.mix(d, s, x.y, x.a, n); break;
    case 9: t.add(d, s, n); break;
    case 10: t.addOpacity(d, s, x.a, n); break;
    case 11: t.alphaAdd(d, s, n); break;
    case 12: t.alphaAddOpacity(d, s, x.a, n); break;
    case 13: t.subtract(d, s, n); break;
    case 14: t.multiply(d, s, n); break;
    case 15: t.screen(d, s, n); break;
    case 16: t.screenOpacity(d, s, x.a, n); break;
    case 17: t.lighten(d, s, n); break;
    case 18: t.darken(d, s, n); break;
    case 19: t.linearBurn(d, s, n); break;
    case 20: t.linearLight(d, s, n); break;
    case 22: t.over(d, s, n); break;
    case 23: t.overOpacity(d, s, x.a, n); break;
    case 24: t.fadeOver(d, s, x.a, n); break;
    case 25: t.fadeOverOpacity(d, s, x.a, x.b, n); break;
  }
}

const int kBlendSlots[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23, 24, 25};
bool IsPixelSlot(int slot) { return slot == 5 || slot == 6 || slot == 7 || slot == 11 || slot == 12 || slot >= 22; }

struct Sets {
  const char* name;
  const SpanKernelTable* table;
  bool roundedMean;
};
// The plain set, the SSE2 set and every wider set (AVX2, AVX-512BW) that
// the processor runs, so that each is checked, not only the one
// InitSpanKernels installs.
std::vector<Sets> AllSets() {
  std::vector<Sets> sets = {{"plain", &PlainSpanKernels(), false}, {"simd", &SimdSpanKernels(), true}};
  DetectCpuFeatures();
  for (int width = 1; width < kSimdSpanWidths; ++width)
    if (const SpanKernelTable* t = SimdSpanKernelsOfWidth(width, g_CpuFeatures))
      sets.push_back({SimdSpanWidthName(width), t, true});
  return sets;
}

}  // namespace

// The SIMD set exists on every build we ship (x86 with SSE2) and really
// replaces the packed slots, so the comparisons below compare two codes.
TEST(SpanKernels, SimdSetReplacesThePackedSlots) {
#if defined(__SSE2__)
  const SpanKernelTable& p = PlainSpanKernels();
  const SpanKernelTable& s = SimdSpanKernels();
  EXPECT_NE(p.alphaBlend, s.alphaBlend);
  EXPECT_NE(p.opacityBlend, s.opacityBlend);
  EXPECT_NE(p.maskBlend, s.maskBlend);
  EXPECT_NE(p.screen, s.screen);
  EXPECT_EQ(p.copy, s.copy) << "single-version slots are shared";
  EXPECT_EQ(nullptr, s.unused21);
#else
  GTEST_SKIP() << "no SSE2 in this build";
#endif
}

TEST(SpanKernels, EverySlotFollowsItsFormulaInEverySet) {
  std::mt19937 rng(1234);
  RandomWeights(rng);
  for (const Sets& set : AllSets()) {
    for (int slot : kBlendSlots) {
      for (size_t n : {4u, 12u, 20u, 36u, 68u, 3u, 13u, 22u}) {
        if (IsPixelSlot(slot) && n % 4) continue;
        for (int a : kOpacities) {
          Bytes d = RandomRow(rng, n), s = RandomRow(rng, n), m = RandomRow(rng, n), y = RandomRow(rng, n);
          Args x;
          x.a = a;
          x.b = kOpacities[rng() % 7];
          x.mask = m.data();
          x.y = y.data();
          Bytes want = d, got = d;
          ASSERT_NO_FATAL_FAILURE(Reference(slot, want.data(), s.data(), n, x, set.roundedMean));
          RunSlot(*set.table, slot, got.data(), s.data(), n, x);
          ASSERT_EQ(want, got) << set.name << " slot " << slot << " n " << n << " a " << a << " b " << x.b;
        }
      }
    }
  }
}

TEST(SpanKernels, PlainAndSimdGiveTheSameBytes) {
  std::mt19937 rng(99);
  const SpanKernelTable& plain = PlainSpanKernels();
  for (const Sets& set : AllSets()) {
    if (set.table == &plain) continue;
    const SpanKernelTable& simd = *set.table;
    for (int round = 0; round < 40; ++round) {
      RandomWeights(rng);
      for (int slot : kBlendSlots) {
        // 1 to 17 pixels, and rows long enough for whole 16-pixel steps
        // followed by every kind of remainder.
        for (size_t pixels : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 31, 32, 33, 46, 47, 64, 81}) {
          // Pixel rows, and for the per-byte slots a few stray bytes too.
          size_t n = pixels * 4 + (IsPixelSlot(slot) ? 0 : rng() % 4);
          for (int a : kOpacities) {
            Bytes d = RandomRow(rng, n), s = RandomRow(rng, n), m = RandomRow(rng, n), y = RandomRow(rng, n);
            Args x;
            x.a = a;
            x.b = kOpacities[rng() % 7];
            x.mask = m.data();
            x.y = y.data();
            Bytes p = d, q = d;
            RunSlot(plain, slot, p.data(), s.data(), n, x);
            RunSlot(simd, slot, q.data(), s.data(), n, x);
            if ((slot == 4 || slot == 8) && a == 128) {
              for (size_t i = 0; i < n; ++i)
                ASSERT_LE(std::abs(p[i] - q[i]), 1) << set.name << " slot " << slot << " byte " << i;
              continue;
            }
            ASSERT_EQ(p, q) << set.name << " slot " << slot << " pixels " << pixels << " n " << n << " a " << a;
          }
        }
      }
    }
    for (size_t n = 0; n <= 70; ++n) {
      Bytes p(n + 8, 0xEE), q(n + 8, 0xEE);
      plain.fillByte(p.data(), n, 0x5A);
      simd.fillByte(q.data(), n, 0x5A);
      ASSERT_EQ(p, q) << set.name << " fill byte " << n;
      plain.fillWord(p.data(), n, 0x11223344u);
      simd.fillWord(q.data(), n, 0x11223344u);
      ASSERT_EQ(p, q) << set.name << " fill word " << n;
    }
  }
}

TEST(SpanKernels, FillsAndCopies) {
  for (const Sets& set : AllSets()) {
    for (size_t n : {12u, 8u, 15u, 0u, 40u}) {
      Bytes row(48, 0xEE);
      set.table->fillWord(row.data(), n, 0xA1B2C3D4u);
      size_t words = n / 4;  // n = 12: three words, n = 8: two; stray bytes are not written
      for (size_t i = 0; i < row.size(); ++i) {
        uint8_t want = i < words * 4 ? (uint8_t)(0xA1B2C3D4u >> (8 * (i % 4))) : 0xEE;
        ASSERT_EQ(want, row[i]) << set.name << " n " << n << " byte " << i;
      }
      Bytes fill(48, 0xEE);
      set.table->fillByte(fill.data(), n + 1, 7);
      for (size_t i = 0; i < fill.size(); ++i) ASSERT_EQ(i < n + 1 ? 7 : 0xEE, fill[i]);
    }
  }
  Bytes src = {1, 2, 3, 4, 5}, dst(6, 9);
  g_SpanKernelTable.copy(dst.data(), src.data(), 5);
  EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 9}), dst);
  g_SpanKernelTable.zero(dst.data(), 4);
  EXPECT_EQ((Bytes{0, 0, 0, 0, 5, 9}), dst);
}

TEST(SpanKernels, OpacityBlendEnds) {
  std::mt19937 rng(5);
  for (const Sets& set : AllSets()) {
    for (size_t n : {4u, 20u, 36u}) {
      Bytes d = RandomRow(rng, n), s = RandomRow(rng, n), out = d;
      set.table->opacityBlend(out.data(), s.data(), 256, n);
      EXPECT_EQ(s, out) << set.name << ": opacity 256 copies the source";
      out = d;
      set.table->opacityBlend(out.data(), s.data(), 0, n);
      EXPECT_EQ(d, out) << set.name << ": opacity 0 leaves the destination";
    }
  }
  // At 128 the plain set halves before adding, the SIMD set rounds.
  Bytes d(8, 3), s(8, 4), p = d, q = d;
  PlainSpanKernels().opacityBlend(p.data(), s.data(), 128, 8);
  SimdSpanKernels().opacityBlend(q.data(), s.data(), 128, 8);
  EXPECT_EQ(3, p[0]);
#if defined(__SSE2__)
  EXPECT_EQ(4, q[0]);
#endif
}

TEST(SpanKernels, MaskWeightOfOneOrLessLeavesThePixel) {
  Bytes mask(16, 0), s(16, 200), d(16, 10);
  mask[0] = 0, mask[4] = 1, mask[8] = 2, mask[12] = 3;
  g_MaskWeightTable[0] = -5;
  g_MaskWeightTable[1] = 0;
  g_MaskWeightTable[2] = 1;
  g_MaskWeightTable[3] = 256;
  for (const Sets& set : AllSets()) {
    Bytes out = d;
    set.table->maskBlend(out.data(), s.data(), mask.data(), 16);
    EXPECT_EQ((Bytes{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 200, 200, 200, 10}), out) << set.name;
  }
}

TEST(SpanKernels, OverOnTransparentPixels) {
  for (const Sets& set : AllSets()) {
    // Transparent destination: the source colour and alpha.
    Bytes d = {9, 8, 7, 0}, s = {100, 150, 200, 77};
    set.table->over(d.data(), s.data(), 4);
    EXPECT_EQ(s, d) << set.name;
    // Transparent source: the destination stays.
    d = {9, 8, 7, 66};
    s = {100, 150, 200, 0};
    set.table->over(d.data(), s.data(), 4);
    EXPECT_EQ((Bytes{9, 8, 7, 66}), d) << set.name;
    // Both transparent: nothing to divide by, nothing changes.
    d = {9, 8, 7, 0};
    set.table->over(d.data(), s.data(), 4);
    EXPECT_EQ((Bytes{9, 8, 7, 0}), d) << set.name;
    // At opacity 64 a faint source on a clear destination gets A' = 1 and a
    // weight of 1536·64: the blend overshoots to 382 and is held at 255
    // instead of wrapping to 126.
    d = {0, 0, 0, 0};
    s = {255, 255, 255, 6};
    set.table->overOpacity(d.data(), s.data(), 64, 4);
    EXPECT_EQ((Bytes{255, 255, 255, 1}), d) << set.name;
  }
}

TEST(SpanKernels, LevelFromFlagsAndSettings) {
  CpuFeatures none = {}, sseOnly = {}, both = {};
  sseOnly.hasCpuid = sseOnly.sse = 1;
  both.hasCpuid = both.sse = both.sse2 = 1;
  struct Case {
    const CpuFeatures* cpu;
    uint8_t sse, sse2;
    int level;
  } cases[] = {
      {&none, 1, 1, 1},    {&sseOnly, 1, 1, 2}, {&sseOnly, 0, 1, 1}, {&both, 1, 1, 3},
      {&both, 0, 1, 3},    {&both, 1, 0, 2},    {&both, 0, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.level, ChooseSpanKernelLevel(*c.cpu, c.sse, c.sse2))
        << "sse " << (int)c.cpu->sse << " sse2 " << (int)c.cpu->sse2 << " settings " << (int)c.sse << (int)c.sse2;
  // Level 1 is the plain set; levels 2 and 3 share the SIMD set, which needs
  // SSE2: a processor with SSE alone stays on the plain set.
  EXPECT_EQ(PlainSpanKernels().alphaBlend, SpanKernelSetForLevel(1, both).alphaBlend);
  EXPECT_EQ(SimdSpanKernels().alphaBlend, SpanKernelSetForLevel(2, both).alphaBlend);
  EXPECT_EQ(SimdSpanKernels().alphaBlend, SpanKernelSetForLevel(3, both).alphaBlend);
  EXPECT_EQ(PlainSpanKernels().alphaBlend, SpanKernelSetForLevel(2, sseOnly).alphaBlend);
}

// Levels 2 and 3 take the widest set the flags allow; the AVX-512BW set
// builds on the AVX2 kernels, so it needs both flags.
TEST(SpanKernels, WidestSetFromTheFlags) {
  CpuFeatures sse2 = {}, avx2 = {}, avx512 = {}, avx512Alone = {};
  sse2.hasCpuid = sse2.sse = sse2.sse2 = 1;
  avx2 = sse2;
  avx2.avx2 = 1;
  avx512 = avx2;
  avx512.avx512bw = 1;
  avx512Alone = sse2;
  avx512Alone.avx512bw = 1;
  struct Case {
    const char* name;
    const CpuFeatures* cpu;
    int width;
  } cases[] = {{"sse2", &sse2, 0}, {"avx2", &avx2, 1}, {"avx512bw", &avx512, 2}, {"avx512bw without avx2", &avx512Alone, 0}};
  for (const Case& c : cases) {
    const SpanKernelTable* want = SimdSpanKernelsOfWidth(c.width, *c.cpu);
    if (!want) continue;  // a build without this width
    for (int level : {2, 3}) EXPECT_EQ(want->alphaBlend, SpanKernelSetForLevel(level, *c.cpu).alphaBlend) << c.name;
    EXPECT_EQ(PlainSpanKernels().alphaBlend, SpanKernelSetForLevel(1, *c.cpu).alphaBlend) << c.name;
  }
  EXPECT_EQ(nullptr, SimdSpanKernelsOfWidth(1, sse2));
  EXPECT_EQ(nullptr, SimdSpanKernelsOfWidth(2, avx2));
  EXPECT_EQ(nullptr, SimdSpanKernelsOfWidth(2, avx512Alone));
  EXPECT_EQ(nullptr, SimdSpanKernelsOfWidth(0, CpuFeatures{}));
  // Each width is its own code for the alpha blends, so the comparisons
  // against the plain set test three different kernels.
  const SpanKernelTable* w0 = SimdSpanKernelsOfWidth(0, avx512);
  const SpanKernelTable* w1 = SimdSpanKernelsOfWidth(1, avx512);
  const SpanKernelTable* w2 = SimdSpanKernelsOfWidth(2, avx512);
  if (w0 && w1 && w2) {
    EXPECT_NE(w0->alphaBlend, w1->alphaBlend);
    EXPECT_NE(w1->alphaBlend, w2->alphaBlend);
    EXPECT_NE(w1->alphaBlendOpacity, w2->alphaBlendOpacity);
    EXPECT_EQ(w1->maskBlend, w2->maskBlend) << "the slots without a 512-bit form stay those of AVX2";
  }
}

TEST(SpanKernels, InitFollowsTheSettings) {
  ResetUserSettings();
  InitSpanKernels();
#if defined(__SSE2__)
  EXPECT_EQ(1, g_CpuFeatures.hasCpuid);
  EXPECT_EQ(1, g_CpuFeatures.sse2);
  EXPECT_EQ(1, g_CpuFeatures.mmx);
  EXPECT_EQ(3, g_SpanKernelLevel);
  EXPECT_NE(PlainSpanKernels().alphaBlend, g_SpanKernelTable.alphaBlend);
#endif
  g_UserSettings.sseAllowed = 0;
  g_UserSettings.sse2Allowed = 0;
  InitSpanKernels();
  EXPECT_EQ(1, g_SpanKernelLevel);
  EXPECT_EQ(PlainSpanKernels().alphaBlend, g_SpanKernelTable.alphaBlend);
  g_UserSettings.sseAllowed = 1;
  InitSpanKernels();
#if defined(__SSE2__)
  EXPECT_EQ(2, g_SpanKernelLevel) << "SSE allowed, SSE2 not";
#endif
  ResetUserSettings();
  InitSpanKernels();
}

TEST(SpanKernels, AllocZeroedGivesZeroedBlocks) {
  for (size_t size : {1u, 7u, 4096u, 100003u}) {
    uint8_t* p = (uint8_t*)AllocZeroed(size);
    ASSERT_NE(nullptr, p);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(0, p[i]);
    free(p);
  }
}
