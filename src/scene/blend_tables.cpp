// The blend kernels of the 19 modes, their lookup tables and the mask
// weights. Modes 0 and 1 and the packed per-byte modes run span kernels
// (through g_SpanKernelTable, so they follow the chosen set); the other
// modes read their result from a 256 × 256 table per mode, so no kernel
// divides or takes a root per pixel.
#include "scene/blend_tables.h"
#include <cmath>
#include <utility>
#include "scene/span_kernels.h"

// Start-up evaluates the mode formulas once for each pair of source and destination bytes, then
// fills the kernel tables with function pointers. A blend picks a pointer by mode and opacity and
// runs it over a row, where the kernel moves the destination toward the mode result by the
// opacity, the pixel's alpha or a mask weight. Masked kernels take their opacity from
// g_MaskWeightTable, so ComputeMaskWeights has to fill that table for the layer before the blend
// starts. BuildBlendTables has to run before the first lookup, as the pointers are null until
// then.
BlendKernelTables g_BlendKernelTables;
BlendLookupTables g_BlendLookupTables;
// One table serves all masked kernels on all workers, so refilling it while bands of a masked
// blend still run would change the weights in the middle of a layer.
int32_t g_MaskWeightTable[256];

namespace {

inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }

// The weight of the mask pixel at p; weights above 256 never come from the
// builder and are held at 256 so that results stay bytes.
inline int MaskWeight(const uint8_t* p) {
  int m = g_MaskWeightTable[p[0]];
  return m > 256 ? 256 : m;
}

// ---------------------------------------------------------------- mode results
int SoftLight(int s, int d) {
  // d is at most 255, so the root lies between 1 and 16. For s = 0, d = 100 it is 12.49, e1 is
  // 16371, the shifted product is -64 and the result 36. With d = 10 the same step would give -54,
  // which the final clamp holds at 0.
  double root = std::sqrt((double)(256 - d));
  int e1 = (int)(16384.0 - root);
  int e2 = (int)(16384.0 - root * (double)(768 - 8 * d));
  int r;
  if (s < 128)
    r = d + (((s - 128) * e1) >> 15);
  else if (d <= 32)
    r = d + (((s - 128) * e2) >> 15);
  else
    r = d + (((s - 128) * e1) >> 16);
  return Min(Max(r, 0), 255);
}

int VividLight(int s, int d) {
  // The two end values return early because the divisors below, 2·s and 510 - 2·s, would be zero
  // for them.
  if (s == 0) return 0;
  if (s == 255) return 255;
  // Example for the dark half: s = 64, d = 200 gives 255·73 / 128 = 145. In the bright half s =
  // 192, d = 100 gives 25500 / 126 = 202.
  if (s < 128) return Max(255 * (2 * s + d - 255) / (2 * s), 0);  // C++ division truncates toward zero
  return Min(255 * d / (510 - 2 * s), 255);
}

// The caller narrows the result to a byte, so a formula that can leave 0..255 needs its clamp
// here, or the table entry would wrap.
int ModeResult(int mode, int s, int d) {
  switch (mode) {
    case 0: return s;
    case 1: return Min(s + d, 255);
    case 2: return Max(s - d, 0);
    case 3: return s * d / 255;
    case 4:
      if (d == 0) return s == 0 ? 0 : 255;
      return Min(255 * s / d, 255);
    case 5: return s + d - s * d / 255;
    case 6: return Max(s, d);
    case 7: return Min(s, d);
    case 8: return s > d ? s - d : d - s;
    case 9: return s + d - 2 * (s * d / 255);
    case 10:
      if (d < 128) return 2 * s * d / 255;
      // The middle has its own case because both neighbouring formulas leave the byte range at d =
      // 128: the lower one gives 256 for s = 255, the upper one -1 for s = 0. Mode 14 does the
      // same with s and d exchanged.
      if (d == 128) return s;
      return 2 * d - 257 + (512 - 2 * d) * s / 255;
    // The divisor 256 - s is at least 1, as s + 1 is in the next mode, so neither needs a test for
    // zero.
    case 11: return Min(256 * d / (256 - s), 255);
    case 12: return Max(255 - 256 * (255 - d) / (s + 1), 0);
    case 13: return Max(s + d - 255, 0);
    case 14:
      if (s < 128) return 2 * s * d / 255;
      if (s == 128) return d;
      return 2 * s - 257 + (512 - 2 * s) * d / 255;
    case 15: return SoftLight(s, d);
    case 16: return VividLight(s, d);
    case 17: return Min(Max(2 * s + d - 256, 0), 255);
    case 18: return s < 128 ? Min(d, 2 * s) : Max(d, 2 * s - 255);
  }
  return d;
}

// ---------------------------------------------------------------- table-driven kernels
template <int M>
void OpaqueFull(uint8_t* dst, const uint8_t* src, int32_t, size_t n) {
  const uint8_t(*t)[256] = g_BlendLookupTables.mode[M];
  for (size_t i = 0; i < n; ++i) dst[i] = t[src[i]][dst[i]];
}

// Moves each byte, the fourth of a pixel included, a/256 of the way to the mode result. The shift
// rounds down and the division toward zero: for r - d = -1 and a = 128 the shift gives -1, the
// division 0.
template <int M>
void OpaquePartial(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  const uint8_t(*t)[256] = g_BlendLookupTables.mode[M];
  for (size_t i = 0; i < n; ++i) {
    int d = dst[i], r = t[src[i]][d];
    // Difference swings both ways around d; it rounds toward d on both sides.
    dst[i] = (uint8_t)(M == 8 ? d + (r - d) * a / 256 : d + (((r - d) * a) >> 8));
  }
}

// Moves the three colour bytes by w / 2^shift toward the mode result and leaves the destination's
// fourth byte as it was. The shift has to match the scale of w: 8 when full weight is 256, 16 when
// w is a product of two such weights.
template <int M>
inline void WeighPixel(uint8_t* dst, const uint8_t* src, int w, int shift) {
  const uint8_t(*t)[256] = g_BlendLookupTables.mode[M];
  for (int c = 0; c < 3; ++c) {
    int d = dst[c];
    dst[c] = (uint8_t)(d + (((t[src[c]][d] - d) * w) >> shift));
  }
}

// n counts bytes, hence n >> 2 pixels. Adding 1 to the source alpha turns 255 into 256, so an
// opaque pixel takes the mode result exactly.
template <int M>
void AlphaFull(uint8_t* dst, const uint8_t* src, int32_t, size_t n) {
  for (size_t i = 0; i < (n >> 2); ++i, dst += 4, src += 4) WeighPixel<M>(dst, src, src[3] + 1, 8);
}

// Alpha and opacity are multiplied into one weight on the 256 scale: alpha 127 at opacity 128
// gives (128·128) >> 8 = 64, a quarter of the way.
template <int M>
void AlphaPartial(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  for (size_t i = 0; i < (n >> 2); ++i, dst += 4, src += 4) WeighPixel<M>(dst, src, ((src[3] + 1) * a) >> 8, 8);
}

// Threshold, softness and opacity are already part of the weight table, so the two parameters go
// unused. The test m > 1 also catches negative weights, which the table may hold and which would
// push the colours away from the result.
template <int M>
void Masked(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t, int32_t, size_t n) {
  for (size_t i = 0; i < (n >> 2); ++i, dst += 4, src += 4, mask += 4) {
    int m = MaskWeight(mask);
    if (m > 1) WeighPixel<M>(dst, src, m, 8);
  }
}

// The product of mask weight and alpha + 1 reaches 256·256 = 65536, full weight for a shift of 16.
// Keeping the product whole until that shift avoids a second rounding.
template <int M>
void MaskedAlpha(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t, int32_t, size_t n) {
  for (size_t i = 0; i < (n >> 2); ++i, dst += 4, src += 4, mask += 4) {
    int m = MaskWeight(mask);
    if (m > 1) WeighPixel<M>(dst, src, m * (src[3] + 1), 16);
  }
}

// ---------------------------------------------------------------- span-kernel adapters
void CopyKernel(uint8_t* dst, const uint8_t* src, int32_t, size_t n) { g_SpanKernelTable.copy(dst, src, n); }
void OpacityKernel(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  g_SpanKernelTable.opacityBlend(dst, src, a, n);
}
// Adapters that drop the opacity, like this one, may sit only in odd table slots, which the lookup
// picks at opacity 256. In an even slot the layer's opacity would be lost.
void AlphaBlendKernel(uint8_t* dst, const uint8_t* src, int32_t, size_t n) {
  g_SpanKernelTable.alphaBlend(dst, src, n);
}
void AlphaBlendOpacityKernel(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  g_SpanKernelTable.alphaBlendOpacity(dst, src, a, n);
}
void AddKernel(uint8_t* dst, const uint8_t* src, int32_t, size_t n) { g_SpanKernelTable.add(dst, src, n); }
void AddOpacityKernel(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  g_SpanKernelTable.addOpacity(dst, src, a, n);
}
void AlphaAddKernel(uint8_t* dst, const uint8_t* src, int32_t, size_t n) { g_SpanKernelTable.alphaAdd(dst, src, n); }
void AlphaAddOpacityKernel(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  g_SpanKernelTable.alphaAddOpacity(dst, src, a, n);
}
void SubtractKernel(uint8_t* dst, const uint8_t* src, int32_t, size_t n) { g_SpanKernelTable.subtract(dst, src, n); }
void MultiplyKernel(uint8_t* dst, const uint8_t* src, int32_t, size_t n) { g_SpanKernelTable.multiply(dst, src, n); }
void ScreenKernel(uint8_t* dst, const uint8_t* src, int32_t, size_t n) { g_SpanKernelTable.screen(dst, src, n); }
void ScreenOpacityKernel(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  g_SpanKernelTable.screenOpacity(dst, src, a, n);
}
void LightenKernel(uint8_t* dst, const uint8_t* src, int32_t, size_t n) { g_SpanKernelTable.lighten(dst, src, n); }
void DarkenKernel(uint8_t* dst, const uint8_t* src, int32_t, size_t n) { g_SpanKernelTable.darken(dst, src, n); }
void LinearBurnKernel(uint8_t* dst, const uint8_t* src, int32_t, size_t n) {
  g_SpanKernelTable.linearBurn(dst, src, n);
}
void LinearLightKernel(uint8_t* dst, const uint8_t* src, int32_t, size_t n) {
  g_SpanKernelTable.linearLight(dst, src, n);
}

// ---------------------------------------------------------------- modes 0 and 1 under a mask
void NormalMaskFull(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t, int32_t, size_t n) {
  g_SpanKernelTable.maskBlend(dst, src, mask, n);
}

// Serves opacities below 256, yet reads no opacity itself, since the weights already carry it.
// With source 200, destination 100 and weight 128 the channel becomes 150.
void NormalMaskPartial(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t, int32_t, size_t n) {
  for (size_t i = 0; i < (n >> 2); ++i, dst += 4, src += 4, mask += 4) {
    int m = MaskWeight(mask);
    if (m <= 1) continue;
    for (int c = 0; c < 3; ++c) dst[c] = (uint8_t)(dst[c] + (((src[c] - dst[c]) * m) >> 8));
  }
}

void NormalMaskAlpha(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t, int32_t, size_t n) {
  for (size_t i = 0; i < (n >> 2); ++i, dst += 4, src += 4, mask += 4) {
    int m = MaskWeight(mask);
    if (m <= 1) continue;
    // Here the alpha is used without the added 1, unlike in MaskedAlpha: alpha 0 leaves the pixel
    // alone, and alpha 255 at weight 256 gives 65280 of 65536, so source 255 over destination 0
    // comes to 254.
    int ww = src[3] * m;
    for (int c = 0; c < 3; ++c) dst[c] = (uint8_t)(dst[c] + (((src[c] - dst[c]) * ww) >> 16));
  }
}

void AddMask(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t, int32_t, size_t n) {
  for (size_t i = 0; i < (n >> 2); ++i, dst += 4, src += 4, mask += 4) {
    int m = MaskWeight(mask);
    if (m <= 1) continue;
    for (int c = 0; c < 3; ++c) {
      int d = dst[c];
      // The sum is capped before it is weighted: d = 200, source 100 and weight 128 give 200 +
      // ((55·128) >> 8) = 227, where weighting the uncapped sum would give 250.
      dst[c] = (uint8_t)(d + (((Min(d + src[c], 255) - d) * m) >> 8));
    }
  }
}

void AddMaskAlpha(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t, int32_t, size_t n) {
  for (size_t i = 0; i < (n >> 2); ++i, dst += 4, src += 4, mask += 4) {
    int m = MaskWeight(mask);
    if (m <= 1) continue;
    int ww = src[3] * m;
    for (int c = 0; c < 3; ++c) {
      int d = dst[c];
      dst[c] = (uint8_t)(d + (((Min(d + src[c], 255) - d) * ww) >> 16));
    }
  }
}

// ---------------------------------------------------------------- filling the tables
template <int M>
void FillMode(BlendKernelTables& t) {
  t.opaque[2 * M] = OpaquePartial<M>;
  t.opaque[2 * M + 1] = OpaqueFull<M>;
  t.alpha[2 * M] = AlphaPartial<M>;
  t.alpha[2 * M + 1] = AlphaFull<M>;
  // Both variants share one mask kernel because the opacity reaches it through the weights, not
  // through the choice of slot.
  t.mask[2 * M] = t.mask[2 * M + 1] = Masked<M>;
  t.maskAlpha[2 * M] = t.maskAlpha[2 * M + 1] = MaskedAlpha<M>;
}

// The sequence runs over 0..16 and the added 2 turns it into modes 2..18; modes 0 and 1 are
// assigned by hand in FillKernelTables.
template <int... M>
void FillTableModes(BlendKernelTables& t, std::integer_sequence<int, M...>) {
  (FillMode<M + 2>(t), ...);
}

void FillKernelTables(BlendKernelTables& t) {
  t = BlendKernelTables{};
  // This has to come before the single assignments below, several of which replace entries it
  // writes.
  FillTableModes(t, std::make_integer_sequence<int, kBlendModeCount - 2>{});
  // Normal and add run on span kernels, with mask kernels of their own.
  t.opaque[0] = OpacityKernel;
  t.opaque[1] = CopyKernel;
  t.alpha[0] = AlphaBlendOpacityKernel;
  t.alpha[1] = AlphaBlendKernel;
  t.mask[0] = NormalMaskPartial;
  t.mask[1] = NormalMaskFull;
  t.maskAlpha[0] = t.maskAlpha[1] = NormalMaskAlpha;
  t.opaque[2] = AddOpacityKernel;
  t.opaque[3] = AddKernel;
  t.alpha[2] = AlphaAddOpacityKernel;
  t.alpha[3] = AlphaAddKernel;
  t.mask[2] = t.mask[3] = AddMask;
  t.maskAlpha[2] = t.maskAlpha[3] = AddMaskAlpha;
  // The common per-byte modes at full opacity take the packed span kernels
  // (multiply and screen round slightly differently from their tables).
  t.opaque[2 * 2 + 1] = SubtractKernel;
  t.opaque[2 * 3 + 1] = MultiplyKernel;
  t.opaque[2 * 5 + 1] = ScreenKernel;
  // Screen takes a span kernel below full opacity too; the other modes of this group keep
  // OpaquePartial there.
  t.opaque[2 * 5] = ScreenOpacityKernel;
  t.opaque[2 * 6 + 1] = LightenKernel;
  t.opaque[2 * 7 + 1] = DarkenKernel;
  t.opaque[2 * 13 + 1] = LinearBurnKernel;
  t.opaque[2 * 17 + 1] = LinearLightKernel;
}

// Plain flags without a lock: the builders have to finish on one thread before workers read the
// tables.
bool g_built = false;
bool g_productBuilt = false;

inline int ClampInt(int32_t v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void BuildSignedProductTables() {
  if (g_productBuilt) return;
  // c runs to 256 inclusive, so full opacity has a row of its own. Division truncates toward zero,
  // where a shift would round down: for k = 0, c = 1 the scaled entry is 0, not -1.
  for (int c = 0; c <= 256; ++c)
    for (int k = 0; k < 512; ++k) {
      g_BlendLookupTables.scaled[c][k] = (int16_t)((k - 255) * c / 256);
      g_BlendLookupTables.signedProduct[c][k] = (int16_t)((k - 255) * c / 255);
    }
  g_productBuilt = true;
}

void BuildBlendTables() {
  if (g_built) return;
  BuildSignedProductTables();
  BlendLookupTables& t = g_BlendLookupTables;
  // Row 0 is filled apart to avoid dividing by zero. The largest entry elsewhere, 256·255 / 1 =
  // 65280, still fits 16 bits.
  for (int j = 0; j < 256; ++j) t.division[0][j] = 0;
  for (int i = 1; i < 256; ++i)
    for (int j = 0; j < 256; ++j) t.division[i][j] = (uint16_t)(256 * j / i);
  // The index reaches 510, the largest sum of two bytes.
  for (int i = 0; i < 511; ++i) {
    t.clampTable[i] = (uint8_t)Min(i, 255);
    t.excess[i] = (uint8_t)Max(i - 255, 0);
  }
  for (int m = 0; m < kBlendModeCount; ++m)
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d) t.mode[m][s][d] = (uint8_t)ModeResult(m, s, d);
  FillKernelTables(g_BlendKernelTables);
  g_built = true;
}

void ComputeMaskWeights(int32_t weights[256], int32_t threshold, int32_t softness, int32_t opacity) {
  // 64-bit values keep the products of threshold and softness from overrunning 32 bits for large
  // settings.
  int64_t t = threshold, s = softness, o = ClampInt(opacity, 0, 256);
  for (int i = 0; i < 256; ++i) {
    int64_t w;
    if (s != 256) {
      // With t = 128 and s = 2 the terms cancel to w = i, so mask byte 200 gets weight 201 and 255
      // gets 256. Raising t lifts the whole ramp, and a larger s makes it steeper.
      w = ((i * s) >> 1) + (s >> 1) * t - 128 * s + t;
      if (w > 255) w = 255;
      w += 1;
    } else {
      // Softness 256 makes a hard edge: with t = 100, bytes from 156 up get full weight and the
      // rest none.
      w = i >= 256 - t ? 256 : 0;
    }
    w = (w * o) >> 8;
    // Without the lower bound a very negative weight could wrap to a positive one when narrowed,
    // and a masked-out pixel would be drawn.
    weights[i] = (int32_t)(w < INT32_MIN ? INT32_MIN : w);
  }
}

// The shift yields 1 at opacity 256 alone: mode 5 gives 11 at 256 and 10 at 200. The highest index
// is 37, inside the 40 entries.
int BlendKernelIndex(int32_t mode, int32_t opacity) {
  return 2 * ClampInt(mode, 0, kBlendModeCount - 1) + (ClampInt(opacity, 0, 256) >> 8);
}

// The draw list takes a null kernel as an order to clear rows, so a lookup made before
// BuildBlendTables would erase the destination instead of blending.
BlendKernel LookupOpaqueKernel(int32_t mode, int32_t opacity) {
  return g_BlendKernelTables.opaque[BlendKernelIndex(mode, opacity)];
}

BlendKernel LookupAlphaKernel(int32_t mode, int32_t opacity) {
  return g_BlendKernelTables.alpha[BlendKernelIndex(mode, opacity)];
}

MaskBlendKernel LookupMaskKernel(int32_t mode, int32_t opacity) {
  return g_BlendKernelTables.mask[BlendKernelIndex(mode, opacity)];
}

MaskBlendKernel LookupMaskAlphaKernel(int32_t mode) { return g_BlendKernelTables.maskAlpha[BlendKernelIndex(mode, 0)]; }
