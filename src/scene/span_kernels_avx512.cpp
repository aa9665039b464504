// The AVX-512BW span kernels: the AVX2 set with the alpha blends (slots 5
// and 6, what every alpha layer of a frame goes through) done sixteen pixels
// a step. Compiled for AVX-512 per function, so the rest of the build keeps
// its baseline; installed only when CPUID and the OS say the processor runs
// it. Results are those of the plain set, byte for byte.
//
// Instead of unpacking to 16-bit halves and packing back (the SSE2 and AVX2
// way), each step works on the even bytes (B, R) and the odd bytes (G, A)
// of the 16-bit lanes in place, with the identity of the SSE2 kernels
//   d·(256 - w) + s·(w + 1) = (256·d + s) + (s - d)·w,
// whose true value lies in 0..65535, so wrapping 16-bit lanes give it
// exactly; the even results end in the low bytes, the odd ones in the high
// bytes, and one bitwise select joins them.
#include "scene/span_kernels.h"

#if defined(__SSE2__) && (defined(__i386__) || defined(__x86_64__))
#include <immintrin.h>

const SpanKernelTable* Avx2SpanKernelSet();

#define QX_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace {

const SpanKernelTable& Plain() { return PlainSpanKernels(); }

// vpternlog selector, operands (mask, b, c): (~mask & b) | c.
constexpr int kAndNotOr = 0xAE;

struct Consts {
  __m512i lowBytes;  // 0x00FF in every 16-bit lane
  __m512i alphaCtl;  // vpshufb control: each pixel's alpha into both of its word lanes
};

QX_AVX512 inline Consts MakeConsts() {
  // Bytes 3, 7, 11, 15 of each 128-bit lane into the low bytes of both
  // words of their pixel; 0x80 clears the high bytes.
  const __m512i ctl = _mm512_set4_epi32((int)0x800F800Fu, (int)0x800B800Bu, (int)0x80078007u, (int)0x80038003u);
  return Consts{_mm512_set1_epi16(0x00FF), ctl};
}

// (256·d + s + (s - d)·w) >> 8 for all 64 bytes, w in word lanes (0..256).
QX_AVX512 inline __m512i Weigh(__m512i s, __m512i d, __m512i w, const Consts& k) {
  // Even bytes: s and d as words, the interleave 256·d + s.
  __m512i se = _mm512_and_si512(s, k.lowBytes), de = _mm512_and_si512(d, k.lowBytes);
  __m512i sde = _mm512_or_si512(se, _mm512_slli_epi16(d, 8));
  __m512i even = _mm512_add_epi16(sde, _mm512_mullo_epi16(_mm512_sub_epi16(se, de), w));
  // Odd bytes: the result is wanted in the high byte, so no shift back.
  __m512i so = _mm512_srli_epi16(s, 8), dodd = _mm512_srli_epi16(d, 8);
  __m512i sdo = _mm512_ternarylogic_epi32(k.lowBytes, d, so, kAndNotOr);
  __m512i odd = _mm512_add_epi16(sdo, _mm512_mullo_epi16(_mm512_sub_epi16(so, dodd), w));
  return _mm512_ternarylogic_epi32(k.lowBytes, odd, _mm512_srli_epi16(even, 8), kAndNotOr);
}

// Whole pairs of pixels left after the sixteen-pixel steps: the lanes of
// those pixels (the odd last pixel keeps its own formula in the plain set).
inline __mmask16 PairLanes(size_t pixelsLeft) { return (__mmask16)((1u << (pixelsLeft & ~(size_t)1)) - 1u); }

// With w = A a clear source pixel gives d exactly, so steps of sixteen
// clear pixels are skipped. Opaque pixels give s, but a test for sixteen
// of them measured slower than blending them (random alpha 0.130 against
// 0.110 ms a 1280x720 frame, a sprite on a clear background 0.091 against
// 0.085 ms): at this width the blend costs little more than the copy.
QX_AVX512 void AlphaBlend(uint8_t* dst, const uint8_t* src, size_t n) {
  const Consts k = MakeConsts();
  const __m512i alpha = _mm512_set1_epi32((int)0xFF000000u);
  size_t pixels = n >> 2, i = 0, end16 = (pixels & ~(size_t)15) * 4;
  for (; i < end16; i += 64) {
    __m512i s = _mm512_loadu_si512(src + i);
    if (_mm512_test_epi32_mask(s, alpha) == 0) continue;
    __m512i d = _mm512_loadu_si512(dst + i);
    _mm512_storeu_si512(dst + i, Weigh(s, d, _mm512_shuffle_epi8(s, k.alphaCtl), k));
  }
  if (__mmask16 lanes = PairLanes(pixels - i / 4)) {
    __m512i s = _mm512_maskz_loadu_epi32(lanes, src + i), d = _mm512_maskz_loadu_epi32(lanes, dst + i);
    _mm512_mask_storeu_epi32(dst + i, lanes, Weigh(s, d, _mm512_shuffle_epi8(s, k.alphaCtl), k));
    i += (size_t)__builtin_popcount(lanes) * 4;
  }
  Plain().alphaBlend(dst + i, src + i, n - i);
}

// w = (A·a) >> 8; A·a < 65536, so the low product word is exact.
QX_AVX512 inline __m512i OpacityWeight(__m512i s, __m512i a16, const Consts& k) {
  return _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_shuffle_epi8(s, k.alphaCtl), a16), 8);
}

QX_AVX512 void AlphaBlendOpacity(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  if (a < 0 || a > 256) return Plain().alphaBlendOpacity(dst, src, a, n);
  const Consts k = MakeConsts();
  const __m512i alpha = _mm512_set1_epi32((int)0xFF000000u);
  const __m512i a16 = _mm512_set1_epi16((short)a);
  size_t pixels = n >> 2, i = 0, end16 = (pixels & ~(size_t)15) * 4;
  for (; i < end16; i += 64) {
    __m512i s = _mm512_loadu_si512(src + i);
    // w = 0 for a clear pixel, and weight 0 leaves d.
    if (_mm512_test_epi32_mask(s, alpha) == 0) continue;
    __m512i d = _mm512_loadu_si512(dst + i);
    _mm512_storeu_si512(dst + i, Weigh(s, d, OpacityWeight(s, a16, k), k));
  }
  if (__mmask16 lanes = PairLanes(pixels - i / 4)) {
    __m512i s = _mm512_maskz_loadu_epi32(lanes, src + i), d = _mm512_maskz_loadu_epi32(lanes, dst + i);
    _mm512_mask_storeu_epi32(dst + i, lanes, Weigh(s, d, OpacityWeight(s, a16, k), k));
    i += (size_t)__builtin_popcount(lanes) * 4;
  }
  Plain().alphaBlendOpacity(dst + i, src + i, a, n - i);
}

SpanKernelTable BuildSet() {
  SpanKernelTable t = *Avx2SpanKernelSet();
  t.alphaBlend = AlphaBlend;
  t.alphaBlendOpacity = AlphaBlendOpacity;
  return t;
}

}  // namespace

const SpanKernelTable* Avx512SpanKernelSet() {
  static const SpanKernelTable set = BuildSet();
  return &set;
}

#else

const SpanKernelTable* Avx512SpanKernelSet() { return nullptr; }

#endif
