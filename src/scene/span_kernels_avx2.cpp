// The AVX2 span kernels: the SSE2 set with the alpha blends (slots 5 and 6,
// the compositor's hottest loops) done eight pixels a step. Compiled for
// AVX2 per function, installed only when CPUID and the OS say the processor
// runs it; results are those of the SSE2 and the plain set, byte for byte.
#include "scene/span_kernels.h"

#if defined(__SSE2__) && (defined(__i386__) || defined(__x86_64__))
#include <immintrin.h>

const SpanKernelTable* Sse2SpanKernelSet();

#define QX_AVX2 __attribute__((target("avx2")))

namespace {

// Word lanes holding each pixel's alpha (per 128-bit lane, as the unpacks).
QX_AVX2 inline __m256i BroadcastAlpha(__m256i px16) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// ((256·d + s) + (s - d)·w) >> 8 = (d·(256 - w) + s·(w + 1)) >> 8, exact in
// wrapping 16-bit lanes because the true value lies in 0..65535.
QX_AVX2 inline __m256i WeighHalf(__m256i s16, __m256i d16, __m256i sd16, __m256i w) {
  __m256i prod = _mm256_mullo_epi16(_mm256_sub_epi16(s16, d16), w);
  return _mm256_srli_epi16(_mm256_add_epi16(sd16, prod), 8);
}

QX_AVX2 inline __m256i AlphaBlend8(__m256i s, __m256i d, __m256i zero) {
  __m256i sl = _mm256_unpacklo_epi8(s, zero), sh = _mm256_unpackhi_epi8(s, zero);
  __m256i dl = _mm256_unpacklo_epi8(d, zero), dh = _mm256_unpackhi_epi8(d, zero);
  __m256i lo = WeighHalf(sl, dl, _mm256_unpacklo_epi8(s, d), BroadcastAlpha(sl));
  __m256i hi = WeighHalf(sh, dh, _mm256_unpackhi_epi8(s, d), BroadcastAlpha(sh));
  return _mm256_packus_epi16(lo, hi);
}

// Steps of eight opaque pixels copy the source, of eight clear pixels leave
// the destination (exactly what the formula gives for A = 255 and A = 0).
QX_AVX2 void AlphaBlend(uint8_t* dst, const uint8_t* src, size_t n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32((int)0xFF000000u);
  size_t end8 = (n >> 5) << 5, i = 0;
  for (; i < end8; i += 32) {
    __m256i s = _mm256_loadu_si256((const __m256i*)(src + i));
    __m256i alpha = _mm256_and_si256(s, alphaMask);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(alpha, alphaMask)) == -1) {
      _mm256_storeu_si256((__m256i*)(dst + i), s);
      continue;
    }
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(alpha, zero)) == -1) continue;
    __m256i d = _mm256_loadu_si256((const __m256i*)(dst + i));
    _mm256_storeu_si256((__m256i*)(dst + i), AlphaBlend8(s, d, zero));
  }
  Sse2SpanKernelSet()->alphaBlend(dst + i, src + i, n - i);
}

QX_AVX2 void AlphaBlendOpacity(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  if (a < 0 || a > 256) return Sse2SpanKernelSet()->alphaBlendOpacity(dst, src, a, n);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32((int)0xFF000000u);
  const __m256i a16 = _mm256_set1_epi16((short)a);
  size_t end8 = (n >> 5) << 5, i = 0;
  for (; i < end8; i += 32) {
    __m256i s = _mm256_loadu_si256((const __m256i*)(src + i));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(s, alphaMask), zero)) == -1) continue;
    __m256i d = _mm256_loadu_si256((const __m256i*)(dst + i));
    __m256i sl = _mm256_unpacklo_epi8(s, zero), sh = _mm256_unpackhi_epi8(s, zero);
    __m256i dl = _mm256_unpacklo_epi8(d, zero), dh = _mm256_unpackhi_epi8(d, zero);
    // w = (A·a) >> 8; A·a < 65536, so the low product word is exact.
    __m256i wl = _mm256_srli_epi16(_mm256_mullo_epi16(BroadcastAlpha(sl), a16), 8);
    __m256i wh = _mm256_srli_epi16(_mm256_mullo_epi16(BroadcastAlpha(sh), a16), 8);
    __m256i lo = WeighHalf(sl, dl, _mm256_unpacklo_epi8(s, d), wl);
    __m256i hi = WeighHalf(sh, dh, _mm256_unpackhi_epi8(s, d), wh);
    _mm256_storeu_si256((__m256i*)(dst + i), _mm256_packus_epi16(lo, hi));
  }
  Sse2SpanKernelSet()->alphaBlendOpacity(dst + i, src + i, a, n - i);
}

SpanKernelTable BuildSet() {
  SpanKernelTable t = *Sse2SpanKernelSet();
  t.alphaBlend = AlphaBlend;
  t.alphaBlendOpacity = AlphaBlendOpacity;
  return t;
}

}  // namespace

const SpanKernelTable* Avx2SpanKernelSet() {
  static const SpanKernelTable set = BuildSet();
  return &set;
}

#else

const SpanKernelTable* Avx2SpanKernelSet() { return nullptr; }

#endif
