// Method 51: a separable Lanczos-2 resampler. Each axis's weights are
// computed once per call (16.16, with their source indices already mirrored
// into the image), then applied to every row (horizontal pass into an
// intermediate image of tw x H) and to every column (vertical pass into the
// result), each pass in row bands on the drawing workers. Each sum is
// divided by one more than its weights' sum, so the exact integer division
// is done with a per-output reciprocal, four channels at once.
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "core/error_report.h"
#include "scene/layer_image.h"
#include "image/image_bands.h"
#include "image/resize_methods.h"

namespace {

constexpr double kPi = 3.1415927410125732;

// trunc(n / d) for one output index without a division per channel: with
// m = ceil(2^40 / d), (|n|·m) >> 40 is exact while |n| < 2^40 / d, which
// the bound of the index's sums is checked against; otherwise the plain
// division is used.
struct Divider {
  int64_t d;
  uint64_t m;
  bool exact;
};

Divider MakeDivider(int64_t d, int64_t bound) {
  if (d == 0) d = 1;
  Divider v{d, 0, false};
  if (d > 0 && d < ((int64_t)1 << 40)) {
    uint64_t m = (((uint64_t)1 << 40) + (uint64_t)d - 1) / (uint64_t)d;
    if ((uint64_t)bound * (uint64_t)d < ((uint64_t)1 << 40) && (uint64_t)bound < (UINT64_MAX >> 1) / m) {
      v.m = m;
      v.exact = true;
    }
  }
  return v;
}

inline int32_t Divide(int32_t n, const Divider& v) {
  if (!v.exact) return (int32_t)(n / v.d);
  uint32_t a = n < 0 ? (uint32_t)(-(int64_t)n) : (uint32_t)n;
  int32_t q = (int32_t)(((uint64_t)a * v.m) >> 40);
  return n < 0 ? -q : q;
}

inline uint32_t Colour(int32_t v) { return v < 0 ? 0u : v > 255 ? 255u : (uint32_t)v; }
// Nearly opaque sums become opaque, so an opaque image stays opaque.
inline uint32_t Alpha(int32_t v) { return v < 0 ? 0u : v > 252 ? 255u : (uint32_t)v; }

inline uint32_t Pack(int32_t b, int32_t g, int32_t r, int32_t a, const Divider& v) {
  return Colour(Divide(b, v)) | Colour(Divide(g, v)) << 8 | Colour(Divide(r, v)) << 16 | Alpha(Divide(a, v)) << 24;
}

// The vector form of the same quotient, four channels at once. Only
// quotients 0..255 matter after the limits: a negative sum becomes 0, and
// the others a are multiplied by m = ceil(2^47 / d) in 32 x 32 -> 64-bit
// products. With m·d - 2^47 < d, (a·m) >> 47 = floor(a / d) for every
// a < 256·d while 256·d² ≤ 2^47, and for a ≥ 256·d the product still
// gives at least 256, which the limit turns into 255; m fits 32 bits
// while d > 2^15. A whole axis takes this form only when every one of its
// divisors lies in that range (the weights' sums are near 65536 for every
// size).
struct VectorDivider {
  uint32_t m;
};

constexpr int64_t kVectorDivisorMin = ((int64_t)1 << 15) + 1;
constexpr int64_t kVectorDivisorMax = 741455;  // floor(sqrt(2^39))

struct AxisDividers {
  Divider* v = nullptr;
  VectorDivider* vec = nullptr;  // null when some divisor lies outside the range
  ~AxisDividers() {
    std::free(v);
    std::free(vec);
  }
};

bool MakeDividers(const ResampleWeights& w, AxisDividers* out) {
  out->v = (Divider*)std::malloc(sizeof(Divider) * (size_t)w.out);
  out->vec = (VectorDivider*)std::malloc(sizeof(VectorDivider) * (size_t)w.out);
  if (!out->v || !out->vec) return false;
  bool vector = true;
  for (int32_t i = 0; i < w.out; ++i) {
    int64_t absSum = 0;
    for (int32_t k = 0; k < w.count[i]; ++k) absSum += std::llabs(w.weight[(size_t)i * w.stride + k]);
    int64_t d = w.divisor[i];
    out->v[i] = MakeDivider(d, 255 * absSum + 1);
    if (d < kVectorDivisorMin || d > kVectorDivisorMax) {
      vector = false;
      continue;
    }
    out->vec[i].m = (uint32_t)((((uint64_t)1 << 47) + (uint64_t)d - 1) / (uint64_t)d);
  }
  if (!vector) {
    std::free(out->vec);
    out->vec = nullptr;
  }
  return true;
}

// Weights split for 16-bit multiplies: w = hi·256 + lo with lo in 0..255
// and |hi| < 2^15, two taps per 32-bit word (tap k in the low half), so
// that one multiply-add sums two taps of every channel exactly.
struct PairedWeights {
  int32_t pairs;       // tap pairs per output index
  int32_t* index;      // [i * pairs * 2 + k]: source index of tap k (padding: tap 0's, weight 0)
  uint32_t* hi;        // [i * pairs + q]
  uint32_t* lo;
  // [i]: 1 when output i's taps are the 2·pairs source pixels from its
  // first tap on, all inside the axis (the padding taps weigh 0), so that
  // a row's pixels can be loaded four at a time.
  uint8_t* run;
  ~PairedWeights() {
    std::free(index);
    std::free(hi);
    std::free(lo);
    std::free(run);
  }
};

bool PairWeights(const ResampleWeights& w, PairedWeights* p) {
  p->pairs = (w.stride + 1) / 2;
  size_t n = (size_t)w.out * (size_t)p->pairs;
  p->index = (int32_t*)std::calloc(n * 2, sizeof(int32_t));
  p->hi = (uint32_t*)std::calloc(n, sizeof(uint32_t));
  p->lo = (uint32_t*)std::calloc(n, sizeof(uint32_t));
  p->run = (uint8_t*)std::calloc((size_t)w.out, 1);
  if (!p->index || !p->hi || !p->lo || !p->run) return false;
  for (int32_t i = 0; i < w.out; ++i) {
    const int32_t* taps = w.index + (size_t)i * w.stride;
    bool run = (int64_t)taps[0] + 2 * (int64_t)p->pairs <= w.in;
    for (int32_t k = 1; k < w.count[i] && run; ++k) run = taps[k] == taps[0] + k;
    p->run[i] = run ? 1 : 0;
  }
  for (int32_t i = 0; i < w.out; ++i) {
    const int32_t* idx = w.index + (size_t)i * w.stride;
    const int32_t* wt = w.weight + (size_t)i * w.stride;
    for (int32_t k = 0; k < p->pairs * 2; ++k) {
      bool real = k < w.count[i];
      int32_t f = real ? wt[k] : 0;
      // |f| stays below 2^23 (a weight is at most 65536 / f times the
      // kernel's peak), so hi fits 16 bits.
      uint32_t hi = (uint32_t)(uint16_t)(int16_t)(f >> 8), lo = (uint32_t)(f & 255);
      size_t q = (size_t)i * p->pairs + (size_t)(k / 2);
      p->hi[q] |= hi << (16 * (k & 1));
      p->lo[q] |= lo << (16 * (k & 1));
      p->index[(size_t)i * p->pairs * 2 + k] = real ? idx[k] : idx[0];
    }
  }
  return true;
}

#if defined(__SSE2__)
// Two taps' pixels a and b as 16-bit pairs per channel: [a.B b.B a.G b.G ...].
inline __m128i Interleave(uint32_t a, uint32_t b, __m128i zero) {
  return _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128((int)a), _mm_cvtsi32_si128((int)b)), zero);
}

// Four channel sums divided as VectorDivider describes: the quotients in
// four 32-bit lanes (above 255 where the limit makes 255 of them), alpha
// made opaque above 252; packing them saturates.
inline __m128i Quotients(__m128i s, const VectorDivider& v) {
  s = _mm_andnot_si128(_mm_srai_epi32(s, 31), s);
  const __m128i m = _mm_set1_epi32((int)v.m);
  __m128i even = _mm_srli_epi64(_mm_mul_epu32(s, m), 47);
  __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(s, 32), m), 47);
  __m128i q = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
  const __m128i opaque = _mm_set_epi32(252, 255, 255, 255);
  return _mm_or_si128(q, _mm_and_si128(_mm_cmpgt_epi32(q, opaque), _mm_set1_epi32(255)));
}

inline uint32_t PackQuotients(__m128i q) {
  __m128i words = _mm_packs_epi32(q, q);
  return (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(words, words));
}

// The four channel sums of one output pixel of a row.
inline __m128i HorizontalSums(const uint32_t* src, const PairedWeights& pw, int32_t i, __m128i zero) {
  const int32_t* idx = pw.index + (size_t)i * pw.pairs * 2;
  const uint32_t* hi = pw.hi + (size_t)i * pw.pairs;
  const uint32_t* lo = pw.lo + (size_t)i * pw.pairs;
  __m128i accHi = zero, accLo = zero;
  int32_t q = 0;
  if (pw.run[i]) {
    // Four neighbours at a time: [p0 p1 p2 p3] beside [p1 p2 p3 -] gives
    // the pairs (p0, p1) and (p2, p3).
    const uint32_t* p = src + idx[0];
    for (; q + 2 <= pw.pairs; q += 2) {
      __m128i v = _mm_loadu_si128((const __m128i*)(p + 2 * q));
      __m128i next = _mm_srli_si128(v, 4);
      __m128i a = _mm_unpacklo_epi8(_mm_unpacklo_epi8(v, next), zero);
      __m128i b = _mm_unpacklo_epi8(_mm_unpackhi_epi8(v, next), zero);
      accHi = _mm_add_epi32(accHi, _mm_madd_epi16(a, _mm_set1_epi32((int)hi[q])));
      accLo = _mm_add_epi32(accLo, _mm_madd_epi16(a, _mm_set1_epi32((int)lo[q])));
      accHi = _mm_add_epi32(accHi, _mm_madd_epi16(b, _mm_set1_epi32((int)hi[q + 1])));
      accLo = _mm_add_epi32(accLo, _mm_madd_epi16(b, _mm_set1_epi32((int)lo[q + 1])));
    }
    if (q < pw.pairs) {
      __m128i v = _mm_loadl_epi64((const __m128i*)(p + 2 * q));
      __m128i a = _mm_unpacklo_epi8(_mm_unpacklo_epi8(v, _mm_srli_si128(v, 4)), zero);
      accHi = _mm_add_epi32(accHi, _mm_madd_epi16(a, _mm_set1_epi32((int)hi[q])));
      accLo = _mm_add_epi32(accLo, _mm_madd_epi16(a, _mm_set1_epi32((int)lo[q])));
    }
  } else {
    for (; q < pw.pairs; ++q) {
      __m128i px = Interleave(src[idx[2 * q]], src[idx[2 * q + 1]], zero);
      accHi = _mm_add_epi32(accHi, _mm_madd_epi16(px, _mm_set1_epi32((int)hi[q])));
      accLo = _mm_add_epi32(accLo, _mm_madd_epi16(px, _mm_set1_epi32((int)lo[q])));
    }
  }
  return _mm_add_epi32(_mm_slli_epi32(accHi, 8), accLo);
}

// Every output column of one row.
void HorizontalRow(uint32_t* dst, const uint32_t* src, int32_t out, const PairedWeights& pw,
                   const AxisDividers& div) {
  const __m128i zero = _mm_setzero_si128();
  if (div.vec) {
    for (int32_t i = 0; i < out; ++i) dst[i] = PackQuotients(Quotients(HorizontalSums(src, pw, i, zero), div.vec[i]));
    return;
  }
  alignas(16) int32_t sum[4];
  for (int32_t i = 0; i < out; ++i) {
    _mm_store_si128((__m128i*)sum, HorizontalSums(src, pw, i, zero));
    dst[i] = Pack(sum[0], sum[1], sum[2], sum[3], div.v[i]);
  }
}

// One output row from the taps' rows of the intermediate image, four
// pixels at a time, two tap rows per multiply-add.
void VerticalRow(uint32_t* dst, const uint32_t* mid, int32_t width, const PairedWeights& pw, int32_t j,
                 const AxisDividers& divs) {
  const __m128i zero = _mm_setzero_si128();
  const int32_t* idx = pw.index + (size_t)j * pw.pairs * 2;
  const uint32_t* hi = pw.hi + (size_t)j * pw.pairs;
  const uint32_t* lo = pw.lo + (size_t)j * pw.pairs;
  const Divider& div = divs.v[j];
  const VectorDivider* vec = divs.vec ? divs.vec + j : nullptr;
  alignas(16) int32_t sum[16];
  int32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    __m128i h[4] = {zero, zero, zero, zero}, l[4] = {zero, zero, zero, zero};
    for (int32_t q = 0; q < pw.pairs; ++q) {
      __m128i a = _mm_loadu_si128((const __m128i*)(mid + (size_t)idx[2 * q] * (size_t)width + x));
      __m128i b = _mm_loadu_si128((const __m128i*)(mid + (size_t)idx[2 * q + 1] * (size_t)width + x));
      __m128i wh = _mm_set1_epi32((int)hi[q]), wl = _mm_set1_epi32((int)lo[q]);
      __m128i ab0 = _mm_unpacklo_epi8(a, b), ab1 = _mm_unpackhi_epi8(a, b);
      __m128i p[4] = {_mm_unpacklo_epi8(ab0, zero), _mm_unpackhi_epi8(ab0, zero), _mm_unpacklo_epi8(ab1, zero),
                      _mm_unpackhi_epi8(ab1, zero)};
      for (int m = 0; m < 4; ++m) {
        h[m] = _mm_add_epi32(h[m], _mm_madd_epi16(p[m], wh));
        l[m] = _mm_add_epi32(l[m], _mm_madd_epi16(p[m], wl));
      }
    }
    if (vec) {
      __m128i q[4];
      for (int m = 0; m < 4; ++m) q[m] = Quotients(_mm_add_epi32(_mm_slli_epi32(h[m], 8), l[m]), *vec);
      __m128i words = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
      _mm_storeu_si128((__m128i*)(dst + x), words);
      continue;
    }
    for (int m = 0; m < 4; ++m) _mm_store_si128((__m128i*)(sum + 4 * m), _mm_add_epi32(_mm_slli_epi32(h[m], 8), l[m]));
    for (int m = 0; m < 4; ++m) dst[x + m] = Pack(sum[4 * m], sum[4 * m + 1], sum[4 * m + 2], sum[4 * m + 3], div);
  }
  for (; x < width; ++x) {
    __m128i h = zero, l = zero;
    for (int32_t q = 0; q < pw.pairs; ++q) {
      __m128i px = Interleave(mid[(size_t)idx[2 * q] * (size_t)width + x], mid[(size_t)idx[2 * q + 1] * (size_t)width + x], zero);
      h = _mm_add_epi32(h, _mm_madd_epi16(px, _mm_set1_epi32((int)hi[q])));
      l = _mm_add_epi32(l, _mm_madd_epi16(px, _mm_set1_epi32((int)lo[q])));
    }
    __m128i total = _mm_add_epi32(_mm_slli_epi32(h, 8), l);
    if (vec) {
      dst[x] = PackQuotients(Quotients(total, *vec));
      continue;
    }
    _mm_store_si128((__m128i*)sum, total);
    dst[x] = Pack(sum[0], sum[1], sum[2], sum[3], div);
  }
}
#else
// The same sums one channel at a time.
int32_t Tap(uint32_t hi, uint32_t lo, int k, uint32_t pixel, int ch) {
  int32_t h = (int16_t)(uint16_t)(hi >> (16 * k)), l = (int32_t)(lo >> (16 * k) & 0xFFFF);
  return (int32_t)(pixel >> (8 * ch) & 255) * (h * 256 + l);
}

void HorizontalRow(uint32_t* dst, const uint32_t* src, int32_t out, const PairedWeights& pw,
                   const AxisDividers& divs) {
  const Divider* div = divs.v;
  for (int32_t i = 0; i < out; ++i) {
    const int32_t* idx = pw.index + (size_t)i * pw.pairs * 2;
    int32_t s[4] = {0, 0, 0, 0};
    for (int32_t q = 0; q < pw.pairs; ++q)
      for (int k = 0; k < 2; ++k)
        for (int ch = 0; ch < 4; ++ch) s[ch] += Tap(pw.hi[(size_t)i * pw.pairs + q], pw.lo[(size_t)i * pw.pairs + q], k, src[idx[2 * q + k]], ch);
    dst[i] = Pack(s[0], s[1], s[2], s[3], div[i]);
  }
}

void VerticalRow(uint32_t* dst, const uint32_t* mid, int32_t width, const PairedWeights& pw, int32_t j,
                 const AxisDividers& divs) {
  const int32_t* idx = pw.index + (size_t)j * pw.pairs * 2;
  const Divider& div = divs.v[j];
  for (int32_t x = 0; x < width; ++x) {
    int32_t s[4] = {0, 0, 0, 0};
    for (int32_t q = 0; q < pw.pairs; ++q)
      for (int k = 0; k < 2; ++k)
        for (int ch = 0; ch < 4; ++ch)
          s[ch] += Tap(pw.hi[(size_t)j * pw.pairs + q], pw.lo[(size_t)j * pw.pairs + q], k, mid[(size_t)idx[2 * q + k] * (size_t)width + x], ch);
    dst[x] = Pack(s[0], s[1], s[2], s[3], div);
  }
}
#endif

struct LanczosCall {
  uint32_t* result;
  const uint32_t* source;
  uint32_t* mid;
  int32_t W, tw;
  const PairedWeights *px, *py;
  const AxisDividers *dx, *dy;
};

void HorizontalRows(void* context, int32_t first, int32_t end, int32_t) {
  const LanczosCall& c = *(const LanczosCall*)context;
  for (int32_t y = first; y < end; ++y)
    HorizontalRow(c.mid + (size_t)y * (size_t)c.tw, c.source + (size_t)y * (size_t)c.W, c.tw, *c.px, *c.dx);
}

void VerticalRows(void* context, int32_t first, int32_t end, int32_t) {
  const LanczosCall& c = *(const LanczosCall*)context;
  for (int32_t j = first; j < end; ++j) VerticalRow(c.result + (size_t)j * (size_t)c.tw, c.mid, c.tw, *c.py, j, *c.dy);
}

}  // namespace

double Sinc(double x) {
  if (x == 0.0) return 1.0;
  return std::sin(kPi * x) / (kPi * x);
}

double Lanczos2Kernel(double x) {
  double a = std::fabs(x);
  return a < 2.0 ? Sinc(a) * Sinc(a * 0.5) : 0.0;
}

int32_t MirrorIndex(int64_t j, int32_t n) {
  if (n <= 1) return 0;
  // The two reflections make a period of 2n - 1 (the left edge pixel
  // appears once per period, the right one twice).
  int64_t period = 2 * (int64_t)n - 1;
  j %= period;
  if (j < 0) j += period;
  // 0..n - 1 are inside; n..2n - 2 reflect at the right edge onto
  // n - 1..1; the left reflection of -k is the same as period - k.
  return (int32_t)(j < n ? j : 2 * (int64_t)n - 1 - j);
}

void ReleaseResampleWeights(ResampleWeights* w) {
  std::free(w->count);
  std::free(w->index);
  std::free(w->weight);
  std::free(w->divisor);
  *w = ResampleWeights{};
}

bool PrepareResampleWeights(ResampleWeights* w, int32_t in, int32_t out) {
  *w = ResampleWeights{};
  if (in < 1 || out < 1) return false;
  w->in = in;
  w->out = out;
  // Source position of output i is i / s. A one-pixel target would make
  // s = 0: it is taken as one step over the whole source instead.
  double s = in == 1 ? (double)out : (out == 1 ? 1.0 / (in - 1) : (double)(out - 1) / (in - 1));
  // Shrinking widens the kernel by 1/s; enlarging keeps it at its own
  // width, since a kernel narrower than the pixel spacing would find no
  // source pixel between its zeros.
  double f = 1.0 / s;
  if (f < 1.0) f = 1.0;
  double support = 2.0 * f;
  // One row more than the image has, as the positions run 0..out.
  int32_t rows = out + 1;
  int32_t stride = (int32_t)(2.0 * support) + 3;
  w->stride = stride;
  w->count = (int32_t*)std::calloc((size_t)rows, sizeof(int32_t));
  w->index = (int32_t*)std::calloc((size_t)rows * (size_t)stride, sizeof(int32_t));
  w->weight = (int32_t*)std::calloc((size_t)rows * (size_t)stride, sizeof(int32_t));
  w->divisor = (int64_t*)std::calloc((size_t)rows, sizeof(int64_t));
  if (!w->count || !w->index || !w->weight || !w->divisor) {
    ReleaseResampleWeights(w);
    return false;
  }
  for (int32_t i = 0; i < rows; ++i) {
    double c = i / s;
    int64_t first = (int64_t)std::floor(c - support), last = (int64_t)std::ceil(c + support);
    int32_t* idx = w->index + (size_t)i * stride;
    int32_t* wt = w->weight + (size_t)i * stride;
    int64_t sum = 0;
    int32_t k = 0;
    for (int64_t j = first; j <= last && k < stride; ++j, ++k) {
      idx[k] = MirrorIndex(j, in);
      wt[k] = (int32_t)(Lanczos2Kernel((c - (double)j) / f) / f * 65536.0);
      sum += wt[k];
    }
    w->count[i] = k;
    w->divisor[i] = 1 + sum;
  }
  return true;
}

int ResampleLanczos(uint32_t* result, const uint32_t* source, int32_t, int32_t, int32_t, int32_t, int32_t W,
                    int32_t H, int32_t tw, int32_t th) {
  if (!result || !source || W < 1 || H < 1 || tw < 1 || th < 1) return 0;
  ResampleWeights wx, wy;
  AxisDividers dx, dy;
  PairedWeights px, py;
  bool ready = PrepareResampleWeights(&wx, W, tw) && PrepareResampleWeights(&wy, H, th) && MakeDividers(wx, &dx) &&
               MakeDividers(wy, &dy) && PairWeights(wx, &px) && PairWeights(wy, &py);
  ReleaseResampleWeights(&wx);
  ReleaseResampleWeights(&wy);
  if (!ready) {
    ReportErrorF(104030, 1, "");
    return -1;
  }
  // The intermediate image: the size message and 100010 above 8192
  // columns, 104030 when memory runs out.
  uint32_t* mid = AllocPixelBuffer(nullptr, tw, H, nullptr);
  if (!mid) return -1;
  LanczosCall c{result, source, mid, W, tw, &px, &py, &dx, &dy};
  // Both passes spread their rows over the drawing workers; the vertical
  // one starts when every intermediate row is made.
  RunImageBands(HorizontalRows, &c, H, (int64_t)tw * H * px.pairs);
  RunImageBands(VerticalRows, &c, th, (int64_t)tw * th * py.pairs);
  std::free(mid);
  return 0;
}
