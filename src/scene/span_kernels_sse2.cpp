// The SIMD span kernels (SSE2): the packed form of every slot that has one.
// Each kernel runs the packed path over the span's whole 8-byte groups (16
// bytes per step, then one 8-byte step) and hands the remaining bytes, the
// odd last pixel of a row, to the plain kernel, whose finish formulas then
// apply; so both sets give the same bytes for every length.
//
// The alpha blends use one identity to stay in 16-bit lanes:
//   d·(256 - w) + s·(w + 1) = (256·d + s) + (s - d)·w,
// where 256·d + s is the byte interleave of s and d, and the true result
// lies in 0..65535, so wrapping 16-bit arithmetic gives it exactly.
#include "scene/span_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include "scene/blend_tables.h"

namespace {

const SpanKernelTable& Plain() { return PlainSpanKernels(); }

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128((const __m128i*)p); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128((__m128i*)p, v); }
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64((const __m128i*)p); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64((__m128i*)p, v); }

// Word lanes holding each pixel's alpha (from unpacked B G R A words).
inline __m128i BroadcastAlpha(__m128i px16) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// Runs op over the whole 8-byte groups of n (16 bytes a step, one 8-byte
// step at most) and returns the bytes done. op(offset, wide) does 16 bytes
// when wide, else 8.
template <class Op>
inline size_t Groups(size_t n, Op op) {
  size_t g = n & ~(size_t)7, i = 0;
  for (; i + 16 <= g; i += 16) op(i, true);
  if (i < g) {
    op(i, false);
    i += 8;
  }
  return i;
}

// ---------------------------------------------------------------- fills
void FillByte(uint8_t* dst, size_t n, uint8_t value) {
  __m128i v = _mm_set1_epi8((char)value);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) Store(dst + i, v);
  Plain().fillByte(dst + i, n - i, value);
}

void FillWord(uint8_t* dst, size_t n, uint32_t value) {
  __m128i v = _mm_set1_epi32((int)value);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) Store(dst + i, v);
  Plain().fillWord(dst + i, n - i, value);
}

// ---------------------------------------------------------------- opacity blends
// x + (((y - x)·a) >> 8) for a < 128, y + (((x - y)·(256 - a)) >> 8) for
// a > 128 (both stay within signed 16 bits), the rounded mean at 128.
struct OpacityStep {
  __m128i factor, zero;
  bool low;  // a < 128: the x-based form
  bool mean;
  explicit OpacityStep(int a)
      : factor(_mm_set1_epi16((short)(a < 128 ? a : 256 - a))), zero(_mm_setzero_si128()), low(a < 128),
        mean(a == 128) {}
  inline __m128i Half(__m128i x, __m128i y) const {
    __m128i base = low ? x : y, other = low ? y : x;
    __m128i diff = _mm_sub_epi16(other, base);
    return _mm_add_epi16(base, _mm_srai_epi16(_mm_mullo_epi16(diff, factor), 8));
  }
  inline __m128i operator()(__m128i x, __m128i y) const {
    if (mean) return _mm_avg_epu8(x, y);
    __m128i lo = Half(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
    __m128i hi = Half(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
    return _mm_packus_epi16(lo, hi);
  }
};

void OpacityBlend(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  if (a < 0 || a > 256) return Plain().opacityBlend(dst, src, a, n);
  OpacityStep step(a);
  size_t done = Groups(n, [&](size_t i, bool wide) {
    if (wide)
      Store(dst + i, step(Load(dst + i), Load(src + i)));
    else
      Store8(dst + i, step(Load8(dst + i), Load8(src + i)));
  });
  Plain().opacityBlend(dst + done, src + done, a, n - done);
}

void Mix(uint8_t* dst, const uint8_t* x, const uint8_t* y, int32_t a, size_t n) {
  if (a < 0 || a > 256) return Plain().mix(dst, x, y, a, n);
  OpacityStep step(a);
  size_t done = Groups(n, [&](size_t i, bool wide) {
    if (wide)
      Store(dst + i, step(Load(x + i), Load(y + i)));
    else
      Store8(dst + i, step(Load8(x + i), Load8(y + i)));
  });
  Plain().mix(dst + done, x + done, y + done, a, n - done);
}

// ---------------------------------------------------------------- alpha blends
// ((256·d + s) + (s - d)·w) >> 8 on one half of a step, w in word lanes.
inline __m128i WeighHalf(__m128i s16, __m128i d16, __m128i sd16, __m128i w) {
  __m128i prod = _mm_mullo_epi16(_mm_sub_epi16(s16, d16), w);
  return _mm_srli_epi16(_mm_add_epi16(sd16, prod), 8);
}

inline __m128i AlphaBlend4(__m128i s, __m128i d, __m128i zero) {
  __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
  __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
  __m128i lo = WeighHalf(sl, dl, _mm_unpacklo_epi8(s, d), BroadcastAlpha(sl));
  __m128i hi = WeighHalf(sh, dh, _mm_unpackhi_epi8(s, d), BroadcastAlpha(sh));
  return _mm_packus_epi16(lo, hi);
}

// With w = A: an opaque source pixel gives s exactly, a clear one d, so
// steps of four opaque or four clear pixels need no arithmetic.
void AlphaBlend(uint8_t* dst, const uint8_t* src, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32((int)0xFF000000u);
  size_t pixels = n >> 2, i = 0, end4 = (pixels & ~(size_t)3) * 4;
  for (; i < end4; i += 16) {
    __m128i s = Load(src + i);
    __m128i alpha = _mm_and_si128(s, alphaMask);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(alpha, alphaMask)) == 0xFFFF) {
      Store(dst + i, s);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(alpha, zero)) == 0xFFFF) continue;
    Store(dst + i, AlphaBlend4(s, Load(dst + i), zero));
  }
  if (pixels & 2) {
    Store8(dst + i, AlphaBlend4(Load8(src + i), Load8(dst + i), zero));
    i += 8;
  }
  Plain().alphaBlend(dst + i, src + i, n - i);
}

inline __m128i AlphaBlendOpacity4(__m128i s, __m128i d, __m128i a16, __m128i zero) {
  __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
  __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
  // w = (A·a) >> 8; A·a < 65536, so the low product word is exact.
  __m128i wl = _mm_srli_epi16(_mm_mullo_epi16(BroadcastAlpha(sl), a16), 8);
  __m128i wh = _mm_srli_epi16(_mm_mullo_epi16(BroadcastAlpha(sh), a16), 8);
  __m128i lo = WeighHalf(sl, dl, _mm_unpacklo_epi8(s, d), wl);
  __m128i hi = WeighHalf(sh, dh, _mm_unpackhi_epi8(s, d), wh);
  return _mm_packus_epi16(lo, hi);
}

void AlphaBlendOpacity(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  if (a < 0 || a > 256) return Plain().alphaBlendOpacity(dst, src, a, n);
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32((int)0xFF000000u);
  const __m128i a16 = _mm_set1_epi16((short)a);
  size_t pixels = n >> 2, i = 0, end4 = (pixels & ~(size_t)3) * 4;
  for (; i < end4; i += 16) {
    __m128i s = Load(src + i);
    // w = 0 for a clear pixel, and weight 0 leaves d.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(s, alphaMask), zero)) == 0xFFFF) continue;
    Store(dst + i, AlphaBlendOpacity4(s, Load(dst + i), a16, zero));
  }
  if (pixels & 2) {
    Store8(dst + i, AlphaBlendOpacity4(Load8(src + i), Load8(dst + i), a16, zero));
    i += 8;
  }
  Plain().alphaBlendOpacity(dst + i, src + i, a, n - i);
}

// ---------------------------------------------------------------- mask blend
// d - (((d - s)·w) >> 8) = (256·d + 255 + (s - d)·w) >> 8 for 0 <= w <= 256;
// pixels with w <= 1 and the alpha byte take w = 0, which gives d back.
inline int MaskLaneWeight(const uint8_t* maskPixel) {
  int w = g_MaskWeightTable[maskPixel[0]];
  return w <= 1 ? 0 : w > 256 ? 256 : w;
}

inline __m128i MaskHalf(__m128i s, __m128i d, bool high, int w0, int w1, __m128i zero, __m128i ones) {
  __m128i s16 = high ? _mm_unpackhi_epi8(s, zero) : _mm_unpacklo_epi8(s, zero);
  __m128i d16 = high ? _mm_unpackhi_epi8(d, zero) : _mm_unpacklo_epi8(d, zero);
  __m128i base = high ? _mm_unpackhi_epi8(ones, d) : _mm_unpacklo_epi8(ones, d);
  __m128i w = _mm_set_epi16(0, (short)w1, (short)w1, (short)w1, 0, (short)w0, (short)w0, (short)w0);
  return WeighHalf(s16, d16, base, w);
}

void MaskBlend(uint8_t* dst, const uint8_t* src, const uint8_t* mask, size_t n) {
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
  size_t pixels = n >> 2, i = 0, end4 = (pixels & ~(size_t)3) * 4;
  for (; i < end4; i += 16) {
    int w0 = MaskLaneWeight(mask + i), w1 = MaskLaneWeight(mask + i + 4);
    int w2 = MaskLaneWeight(mask + i + 8), w3 = MaskLaneWeight(mask + i + 12);
    if ((w0 | w1 | w2 | w3) == 0) continue;
    __m128i s = Load(src + i), d = Load(dst + i);
    Store(dst + i, _mm_packus_epi16(MaskHalf(s, d, false, w0, w1, zero, ones),
                                    MaskHalf(s, d, true, w2, w3, zero, ones)));
  }
  for (; i + 8 <= pixels * 4; i += 8) {
    int w0 = MaskLaneWeight(mask + i), w1 = MaskLaneWeight(mask + i + 4);
    if ((w0 | w1) == 0) continue;
    __m128i s = Load8(src + i), d = Load8(dst + i);
    Store8(dst + i, _mm_packus_epi16(MaskHalf(s, d, false, w0, w1, zero, ones), zero));
  }
  Plain().maskBlend(dst + i, src + i, mask + i, n - i);
}

// ---------------------------------------------------------------- alpha adds
// d + ((t·w) >> 8) with t = min(d + s, 255) - d (saturating byte ops) and
// w in 0..256 per pixel, 0 on the alpha lane.
inline __m128i AlphaAddHalf(__m128i t16, __m128i d16, __m128i w) {
  return _mm_add_epi16(d16, _mm_srli_epi16(_mm_mullo_epi16(t16, w), 8));
}

template <class WeightOf>
inline __m128i AlphaAdd4(__m128i s, __m128i d, __m128i zero, __m128i colourLanes, WeightOf weight) {
  __m128i t = _mm_subs_epu8(_mm_adds_epu8(d, s), d);
  __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
  __m128i wl = _mm_and_si128(weight(BroadcastAlpha(sl)), colourLanes);
  __m128i wh = _mm_and_si128(weight(BroadcastAlpha(sh)), colourLanes);
  __m128i lo = AlphaAddHalf(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(d, zero), wl);
  __m128i hi = AlphaAddHalf(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(d, zero), wh);
  return _mm_packus_epi16(lo, hi);
}

template <class WeightOf>
inline size_t AlphaAddRun(uint8_t* dst, const uint8_t* src, size_t n, WeightOf weight) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  return Groups(n, [&](size_t i, bool wide) {
    if (wide)
      Store(dst + i, AlphaAdd4(Load(src + i), Load(dst + i), zero, colourLanes, weight));
    else
      Store8(dst + i, AlphaAdd4(Load8(src + i), Load8(dst + i), zero, colourLanes, weight));
  });
}

void AlphaAdd(uint8_t* dst, const uint8_t* src, size_t n) {
  const __m128i one = _mm_set1_epi16(1);
  size_t done = AlphaAddRun(dst, src, n, [&](__m128i alpha) { return _mm_add_epi16(alpha, one); });
  Plain().alphaAdd(dst + done, src + done, n - done);
}

void AlphaAddOpacity(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  if (a < 0 || a > 256) return Plain().alphaAddOpacity(dst, src, a, n);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i a2 = _mm_set1_epi16((short)(a * 2));
  // ((A + 1)·a) >> 8 as the high word of ((A + 1) << 7)·(2·a): both factors
  // fit 16 unsigned bits even at A = 255 and a = 256.
  size_t done = AlphaAddRun(dst, src, n, [&](__m128i alpha) {
    return _mm_mulhi_epu16(_mm_slli_epi16(_mm_add_epi16(alpha, one), 7), a2);
  });
  Plain().alphaAddOpacity(dst + done, src + done, a, n - done);
}

// ---------------------------------------------------------------- per-byte modes
template <class Op>
inline size_t ByteRun(uint8_t* dst, const uint8_t* src, size_t n, Op op) {
  return Groups(n, [&](size_t i, bool wide) {
    if (wide)
      Store(dst + i, op(Load(dst + i), Load(src + i)));
    else
      Store8(dst + i, op(Load8(dst + i), Load8(src + i)));
  });
}

// (d·(s + 1)) >> 8 bytes; the product stays below 65536.
inline __m128i MultiplyBytes(__m128i d, __m128i s) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_add_epi16(_mm_unpacklo_epi8(s, zero), one));
  __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_add_epi16(_mm_unpackhi_epi8(s, zero), one));
  return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

void Multiply(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t done = ByteRun(dst, src, n, MultiplyBytes);
  Plain().multiply(dst + done, src + done, n - done);
}

void Screen(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t done = ByteRun(dst, src, n, [](__m128i d, __m128i s) {
    return _mm_adds_epu8(d, _mm_subs_epu8(s, MultiplyBytes(d, s)));
  });
  Plain().screen(dst + done, src + done, n - done);
}

void Lighten(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t done = ByteRun(dst, src, n, [](__m128i d, __m128i s) { return _mm_max_epu8(d, s); });
  Plain().lighten(dst + done, src + done, n - done);
}

void Darken(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t done = ByteRun(dst, src, n, [](__m128i d, __m128i s) { return _mm_min_epu8(d, s); });
  Plain().darken(dst + done, src + done, n - done);
}

SpanKernelTable BuildSet() {
  SpanKernelTable t = PlainSpanKernels();
  t.fillByte = FillByte;
  t.fillWord = FillWord;
  t.opacityBlend = OpacityBlend;
  t.alphaBlend = AlphaBlend;
  t.alphaBlendOpacity = AlphaBlendOpacity;
  t.maskBlend = MaskBlend;
  t.mix = Mix;
  t.alphaAdd = AlphaAdd;
  t.alphaAddOpacity = AlphaAddOpacity;
  t.multiply = Multiply;
  t.screen = Screen;
  t.lighten = Lighten;
  t.darken = Darken;
  return t;
}

}  // namespace

const SpanKernelTable* Sse2SpanKernelSet() {
  static const SpanKernelTable set = BuildSet();
  return &set;
}

#else

const SpanKernelTable* Sse2SpanKernelSet() { return nullptr; }

#endif
