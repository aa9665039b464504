// Method 51: a separable Lanczos-2 resampler. Each axis's weights are
// computed once per call (16.16, with their source indices already mirrored
// into the image), then applied to every row (horizontal pass into an
// intermediate image of tw x H) and to every column (vertical pass into the
// result). Each sum is divided by one more than its weights' sum, so the
// exact integer division is done with a per-output reciprocal.
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "core/error_report.h"
#include "scene/layer_image.h"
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

struct AxisDividers {
  Divider* v = nullptr;
  ~AxisDividers() { std::free(v); }
};

bool MakeDividers(const ResampleWeights& w, AxisDividers* out) {
  out->v = (Divider*)std::malloc(sizeof(Divider) * (size_t)w.out);
  if (!out->v) return false;
  for (int32_t i = 0; i < w.out; ++i) {
    int64_t absSum = 0;
    for (int32_t k = 0; k < w.count[i]; ++k) absSum += std::llabs(w.weight[(size_t)i * w.stride + k]);
    out->v[i] = MakeDivider(w.divisor[i], 255 * absSum + 1);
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
  ~PairedWeights() {
    std::free(index);
    std::free(hi);
    std::free(lo);
  }
};

bool PairWeights(const ResampleWeights& w, PairedWeights* p) {
  p->pairs = (w.stride + 1) / 2;
  size_t n = (size_t)w.out * (size_t)p->pairs;
  p->index = (int32_t*)std::calloc(n * 2, sizeof(int32_t));
  p->hi = (uint32_t*)std::calloc(n, sizeof(uint32_t));
  p->lo = (uint32_t*)std::calloc(n, sizeof(uint32_t));
  if (!p->index || !p->hi || !p->lo) return false;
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

// Every output column of one row.
void HorizontalRow(uint32_t* dst, const uint32_t* src, int32_t out, const PairedWeights& pw, const Divider* div) {
  const __m128i zero = _mm_setzero_si128();
  alignas(16) int32_t sum[4];
  for (int32_t i = 0; i < out; ++i) {
    const int32_t* idx = pw.index + (size_t)i * pw.pairs * 2;
    const uint32_t* hi = pw.hi + (size_t)i * pw.pairs;
    const uint32_t* lo = pw.lo + (size_t)i * pw.pairs;
    __m128i accHi = zero, accLo = zero;
    for (int32_t q = 0; q < pw.pairs; ++q) {
      __m128i px = Interleave(src[idx[2 * q]], src[idx[2 * q + 1]], zero);
      accHi = _mm_add_epi32(accHi, _mm_madd_epi16(px, _mm_set1_epi32((int)hi[q])));
      accLo = _mm_add_epi32(accLo, _mm_madd_epi16(px, _mm_set1_epi32((int)lo[q])));
    }
    _mm_store_si128((__m128i*)sum, _mm_add_epi32(_mm_slli_epi32(accHi, 8), accLo));
    dst[i] = Pack(sum[0], sum[1], sum[2], sum[3], div[i]);
  }
}

// One output row from the taps' rows of the intermediate image, four
// pixels at a time, two tap rows per multiply-add.
void VerticalRow(uint32_t* dst, const uint32_t* mid, int32_t width, const PairedWeights& pw, int32_t j,
                 const Divider& div) {
  const __m128i zero = _mm_setzero_si128();
  const int32_t* idx = pw.index + (size_t)j * pw.pairs * 2;
  const uint32_t* hi = pw.hi + (size_t)j * pw.pairs;
  const uint32_t* lo = pw.lo + (size_t)j * pw.pairs;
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
    _mm_store_si128((__m128i*)sum, _mm_add_epi32(_mm_slli_epi32(h, 8), l));
    dst[x] = Pack(sum[0], sum[1], sum[2], sum[3], div);
  }
}
#else
// The same sums one channel at a time.
int32_t Tap(uint32_t hi, uint32_t lo, int k, uint32_t pixel, int ch) {
  int32_t h = (int16_t)(uint16_t)(hi >> (16 * k)), l = (int32_t)(lo >> (16 * k) & 0xFFFF);
  return (int32_t)(pixel >> (8 * ch) & 255) * (h * 256 + l);
}

void HorizontalRow(uint32_t* dst, const uint32_t* src, int32_t out, const PairedWeights& pw, const Divider* div) {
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
                 const Divider& div) {
  const int32_t* idx = pw.index + (size_t)j * pw.pairs * 2;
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
  for (int32_t y = 0; y < H; ++y) HorizontalRow(mid + (size_t)y * (size_t)tw, source + (size_t)y * (size_t)W, tw, px, dx.v);
  for (int32_t j = 0; j < th; ++j) VerticalRow(result + (size_t)j * (size_t)tw, mid, tw, py, j, dy.v[j]);
  std::free(mid);
  return 0;
}
