// The blurs and shadows (effect codes 2..7): box means kept as running sums,
// so a pixel costs the same at every radius, and the weighted means of the
// kernel blur and the soft shadow, whose flat band of weights is summed the
// same way and whose tails of halving weights move along in a few steps
// (on lines shorter than a window, where every window is clipped at both
// ends, tap by tap). Every window is clipped to the area; two-pass effects
// blur the rows into a ring of a few rows, which the column pass reads as it
// goes down, and the columns into the result, each pass rounding down. On
// the drawing workers the area goes in strips of columns, each with its own
// ring (a row pass alone in bands of rows). A pixel's four channel sums are
// one SSE2 vector; the soft shadow's column pass, which keeps alpha alone,
// sums four columns' alpha in one.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include "image/effects_spatial.h"
#include "image/image_bands.h"
#include "scene/drawing_workers.h"

namespace {

// The weight table covers the largest radius the CG command accepts, so the
// taps K[0] .. K[2r] always stay inside it; larger radii blur as this one.
constexpr int32_t kKernelRadiusMax = 256;
constexpr int32_t kKernelTaps = 2 * kKernelRadiusMax + 1;

// What a pass writes into each pixel.
enum ChannelRule : uint8_t {
  kMeanColourKeepAlpha,  // B, G, R averaged, alpha of the pass's input pixel
  kMeanAll,              // B, G, R and A averaged
  kMeanAlphaOnly,        // B = G = R = 0, alpha averaged
};

struct BlurPlan {
  uint8_t horizontal, vertical, weighted;
  ChannelRule rule;
};

// By effect code 2..7, then by the source's has-transparency flag.
const BlurPlan kBlurPlans[6][2] = {
    {{1, 1, 0, kMeanColourKeepAlpha}, {1, 1, 1, kMeanAll}},        // 2 kernel blur
    {{1, 0, 0, kMeanColourKeepAlpha}, {1, 0, 0, kMeanAll}},        // 3 horizontal
    {{0, 1, 0, kMeanColourKeepAlpha}, {0, 1, 0, kMeanAll}},        // 4 vertical
    {{1, 1, 0, kMeanColourKeepAlpha}, {1, 1, 0, kMeanAll}},        // 5 box
    {{1, 1, 1, kMeanAlphaOnly}, {1, 1, 1, kMeanAlphaOnly}},        // 6 soft shadow
    {{1, 1, 0, kMeanColourKeepAlpha}, {1, 1, 0, kMeanAlphaOnly}},  // 7 box shadow
};

template <int Rule>
inline uint32_t Assemble(uint32_t b, uint32_t g, uint32_t r, uint32_t a, uint32_t input) {
  if (Rule == kMeanColourKeepAlpha) return (input & 0xFF000000u) | b | (g << 8) | (r << 16);
  if (Rule == kMeanAll) return b | (g << 8) | (r << 16) | (a << 24);
  return a << 24;
}

// Division of a window sum by the window length through a multiplicative
// inverse: exact while 255 * d * d < 2^40, so for every length an image can
// have; longer windows divide plainly.
struct Divider {
  uint64_t m;
  uint32_t d;
};
inline void SetDivisor(Divider& v, uint32_t d) {
  v.d = d;
  v.m = d <= 65535 ? ((1ull << 40) + d - 1) / d : 0;
}
inline uint32_t Divide(const Divider& v, uint32_t s) {
  return v.m ? (uint32_t)(((uint64_t)s * v.m) >> 40) : s / v.d;
}

inline void AddPixel(uint32_t* s, uint32_t p) {
  s[0] += p & 0xFF;
  s[1] += (p >> 8) & 0xFF;
  s[2] += (p >> 16) & 0xFF;
  s[3] += p >> 24;
}
inline void SubPixel(uint32_t* s, uint32_t p) {
  s[0] -= p & 0xFF;
  s[1] -= (p >> 8) & 0xFF;
  s[2] -= (p >> 16) & 0xFF;
  s[3] -= p >> 24;
}

// A pixel's four channel sums are one vector of four lanes (SSE2 on every
// build of the program, which also spreads and gathers the bytes). The
// division by the window's weights d is a product with 1/d in double
// precision: a quotient (s + 1/2) / d lies at least 1/(2d) from an
// integer, far more than the product's rounding error (s < 2^25), so
// truncating it gives floor(s / d) exactly.
typedef uint32_t Lanes __attribute__((vector_size(16)));
typedef int32_t SignedLanes __attribute__((vector_size(16)));
typedef uint8_t Bytes4 __attribute__((vector_size(4)));
typedef double Wide4 __attribute__((vector_size(32)));

inline Lanes Spread(uint32_t p) {
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)p), zero);
  return (Lanes)_mm_unpacklo_epi16(v, zero);
#else
  Bytes4 b;
  std::memcpy(&b, &p, 4);
  return __builtin_convertvector(b, Lanes);
#endif
}

// Four lanes of 0..255 back into a pixel.
inline uint32_t Gather(SignedLanes v) {
#ifdef __SSE2__
  __m128i words = _mm_packs_epi32((__m128i)v, (__m128i)v);
  return (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(words, words));
#else
  Bytes4 b = __builtin_convertvector(v, Bytes4);
  uint32_t p;
  std::memcpy(&p, &b, 4);
  return p;
#endif
}

// The lanes kept in memory: four sums per pixel, at any 4-byte alignment
// (the 32-bit program's heap gives 8).
inline Lanes LoadLanes(const uint32_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreLanes(uint32_t* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// The quotients of a window's weighted sums (each below 2^25, as in a full
// window) given 1 / its weights.
inline SignedLanes Quotient(Lanes sums, double inverse) {
  Wide4 q = (__builtin_convertvector((SignedLanes)sums, Wide4) + 0.5) * inverse;
  return __builtin_convertvector(q, SignedLanes);
}

// The same quotients in single precision, half the work of the double ones. The
// sums (below 255 d < 2^23) and s + 1/2 are exact in a float; 1/d rounded to
// a float and the product each err by at most 2^-24 of their value, so the
// quotient, at most 255.5, errs by under 255.5 * 2^-23 < 2^-15, which stays
// below the 1/(2d) that separates (s + 1/2) / d from an integer while
// d < 2^14. Weights up to half that take this road.
typedef float Narrow4 __attribute__((vector_size(16)));
constexpr int32_t kNarrowWeightsMax = (1 << 13) - 1;

inline SignedLanes Quotient(Lanes sums, float inverse) {
  Narrow4 q = (__builtin_convertvector((SignedLanes)sums, Narrow4) + 0.5f) * inverse;
  return __builtin_convertvector(q, SignedLanes);
}

// The mean of a window's sums given 1 / its weights (a double, or a float
// where the weights allow it), as a pixel made by the pass's channel rule.
template <int Rule, typename Inverse>
inline uint32_t MeanOf(Lanes sums, Inverse inverse, uint32_t input) {
  uint32_t all = Gather(Quotient(sums, inverse));
  if (Rule == kMeanColourKeepAlpha) return (input & 0xFF000000u) | (all & 0x00FFFFFFu);
  if (Rule == kMeanAll) return all;
  return all & 0xFF000000u;
}

// Four neighbouring pixels at once: their lanes from one load, and their
// means packed and stored together (the inputs read before the store). The
// box column pass goes four columns at a time this way; the weighted passes,
// which hold three sums per pixel, ran slower so (out of registers).
inline void Spread4(const uint32_t* p, Lanes* out) {
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  __m128i v = _mm_loadu_si128((const __m128i*)p);
  __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
  out[0] = (Lanes)_mm_unpacklo_epi16(lo, zero);
  out[1] = (Lanes)_mm_unpackhi_epi16(lo, zero);
  out[2] = (Lanes)_mm_unpacklo_epi16(hi, zero);
  out[3] = (Lanes)_mm_unpackhi_epi16(hi, zero);
#else
  for (int k = 0; k < 4; ++k) out[k] = Spread(p[k]);
#endif
}

template <int Rule, typename Inverse>
inline void MeansOf4(const Lanes* sums, Inverse inverse, const uint32_t* input, uint32_t* dst) {
#ifdef __SSE2__
  __m128i lo = _mm_packs_epi32((__m128i)Quotient(sums[0], inverse), (__m128i)Quotient(sums[1], inverse));
  __m128i hi = _mm_packs_epi32((__m128i)Quotient(sums[2], inverse), (__m128i)Quotient(sums[3], inverse));
  __m128i px = _mm_packus_epi16(lo, hi);
  const __m128i alpha = _mm_set1_epi32((int)0xFF000000u);
  if (Rule == kMeanColourKeepAlpha)
    px = _mm_or_si128(_mm_and_si128(_mm_loadu_si128((const __m128i*)input), alpha), _mm_andnot_si128(alpha, px));
  if (Rule == kMeanAlphaOnly) px = _mm_and_si128(px, alpha);
  _mm_storeu_si128((__m128i*)dst, px);
#else
  uint32_t px[4];
  for (int k = 0; k < 4; ++k) px[k] = MeanOf<Rule>(sums[k], inverse, input[k]);
  std::memcpy(dst, px, sizeof px);
#endif
}

// 1 / d for MeanOf: calls `run` with a float where d allows it, else with a
// double.
template <typename Run>
inline void WithInverse(int32_t d, Run&& run) {
  d = std::max(d, 1);
  if (d <= kNarrowWeightsMax)
    run((float)(1.0 / d));
  else
    run(1.0 / d);
}

// Box mean along each of h rows of n pixels: the window of pixel i is
// max(0, i - r) .. min(n - 1, i + r). Only pixels from .. to - 1 are made,
// into rows of to - from pixels (a strip of the area on a drawing worker).
// Windows of up to this many pixels sum below 2^25, as the vector mean needs;
// longer lines (beyond any picture the engine makes) divide channel by
// channel.
constexpr int32_t kVectorWindowMax = (1 << 25) / 255;

template <int Rule>
void BoxRows(const uint32_t* in, int32_t inStride, uint32_t* out, int32_t n, int32_t from, int32_t to, int32_t h,
             int32_t r) {
  const int32_t lo = std::max(0, from - r), hi = std::min(n - 1, from + r);
  for (int32_t j = 0; j < h && n <= kVectorWindowMax; ++j) {
    const uint32_t* row = in + (size_t)j * inStride;
    uint32_t* dst = out + (size_t)j * (to - from);
    Lanes s = {0, 0, 0, 0};
    for (int32_t k = lo; k <= hi; ++k) s += Spread(row[k]);
    int32_t len = hi - lo + 1;
    // Every window of the line is at most the longest one's length.
    WithInverse(std::min(n, 2 * r + 1), [&](auto longest) {
      typedef decltype(longest) Inverse;
      Inverse inverse = (Inverse)(1.0 / len);
      for (int32_t i = from; i < to; ++i) {
        dst[i - from] = MeanOf<Rule>(s, inverse, row[i]);
        int32_t next = len;
        if (i + 1 + r <= n - 1) {
          s += Spread(row[i + 1 + r]);
          ++next;
        }
        if (i - r >= 0) {
          s -= Spread(row[i - r]);
          --next;
        }
        if (next != len) {
          len = next;
          inverse = (Inverse)(1.0 / len);
        }
      }
    });
  }
  for (int32_t j = 0; j < h && n > kVectorWindowMax; ++j) {
    const uint32_t* row = in + (size_t)j * inStride;
    uint32_t* dst = out + (size_t)j * (to - from);
    uint32_t s[4] = {0, 0, 0, 0};
    for (int32_t k = lo; k <= hi; ++k) AddPixel(s, row[k]);
    uint32_t len = (uint32_t)(hi - lo + 1);
    Divider dv;
    SetDivisor(dv, len);
    for (int32_t i = from; i < to; ++i) {
      dst[i - from] = Assemble<Rule>(Divide(dv, s[0]), Divide(dv, s[1]), Divide(dv, s[2]), Divide(dv, s[3]), row[i]);
      uint32_t next = len;
      if (i + 1 + r <= n - 1) {
        AddPixel(s, row[i + 1 + r]);
        ++next;
      }
      if (i - r >= 0) {
        SubPixel(s, row[i - r]);
        --next;
      }
      if (next != len) {
        len = next;
        SetDivisor(dv, len);
      }
    }
  }
}

inline void AddRow(uint32_t* acc, const uint32_t* row, int32_t w) {
  for (int32_t x = 0; x < w; ++x) StoreLanes(acc + 4 * x, LoadLanes(acc + 4 * x) + Spread(row[x]));
}
inline void SubRow(uint32_t* acc, const uint32_t* row, int32_t w) {
  for (int32_t x = 0; x < w; ++x) StoreLanes(acc + 4 * x, LoadLanes(acc + 4 * x) - Spread(row[x]));
}

// The weights of a kernel radius: 512 over the band r - m .. r + m
// (m = 2r / 8), halving with each step away from it, 0 from ten steps on.
// `sums[n]` is the weight of a window of n pixels (K[0] + ... + K[n - 1]);
// K[first] .. K[last] holds every weight that is not 0. Since the band is
// flat, a window's weighted sum is 512 times a plain sum over the band plus
// at most nine taps on either side: the cost no longer grows with r.
struct Kernel {
  int32_t k[kKernelTaps];
  int32_t sums[kKernelTaps + 1];
  int32_t first, last;
  int32_t bandLo, bandHi;
  uint8_t shift[kKernelTaps];         // K[i] = 1 << shift[i] where K[i] is not 0
  double inverse[kKernelTaps + 1];    // 1 / max(sums[n], 1)
};

void BuildKernel(Kernel& kn, int32_t r) {
  int32_t m = 2 * r / 8;
  kn.bandLo = r - m;
  kn.bandHi = r + m;
  kn.first = -1;
  kn.last = -1;
  kn.sums[0] = 0;
  for (int32_t i = 0; i <= 2 * r; ++i) {
    int32_t d = i < r - m ? (r - m) - i : (i > r + m ? i - (r + m) : 0);
    kn.k[i] = d >= 10 ? 0 : 512 >> d;
    kn.shift[i] = (uint8_t)(d >= 10 ? 0 : 9 - d);
    if (kn.k[i]) {
      if (kn.first < 0) kn.first = i;
      kn.last = i;
    }
    kn.sums[i + 1] = kn.sums[i] + kn.k[i];
  }
  for (int32_t n = 0; n <= 2 * r + 1; ++n) kn.inverse[n] = 1.0 / std::max(kn.sums[n], 1);
}

// Where a column pass reads its rows: straight from an image, or from the
// row pass's results, made one by one when first asked for and kept in a
// ring of `ringRows` rows (row t in slot t mod ringRows). At output row j
// a column pass asks only for rows j - r .. j + r + 1, so a ring of 2r + 2
// rows never drops a row still wanted, and the two passes need no image-
// sized temporary between them.
struct RowFeed {
  const uint32_t* image;  // whole rows of n pixels
  int32_t stride;
  uint32_t* ring;         // null: the columns are read straight from the image
  int32_t ringRows, made;
  int32_t n, from, w;     // the strip: columns from .. from + w - 1 of n
  // The row pass that fills the ring, over the source's rows.
  void (*boxRows)(const uint32_t*, int32_t, uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
  void (*weightedRows)(const uint32_t*, int32_t, uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                       const Kernel&, uint32_t*);
  const Kernel* kn;
  uint32_t* prefix;
  int32_t r;

  const uint32_t* Row(int32_t t) {
    if (!ring) return image + (size_t)t * stride + from;
    for (; made <= t; ++made) {
      const uint32_t* line = image + (size_t)made * stride;
      uint32_t* to = ring + (size_t)(made % ringRows) * w;
      if (weightedRows)
        weightedRows(line, stride, to, n, from, from + w, 1, r, *kn, prefix);
      else
        boxRows(line, stride, to, n, from, from + w, 1, r);
    }
    return ring + (size_t)(t % ringRows) * w;
  }
};

// One row of box means down the columns from their sums, each sum then
// taking in the row `entering` below the window and dropping the row
// `leaving` above it (where present).
template <int Rule, bool Entering, bool Leaving, typename Inverse>
void BoxColumnStep(uint32_t* acc, uint32_t* dst, const uint32_t* row, const uint32_t* entering,
                   const uint32_t* leaving, int32_t w, Inverse inverse) {
  int32_t x = 0;
  for (; x + 4 <= w; x += 4) {
    Lanes sums[4], in[4], out[4];
    if (Entering) Spread4(entering + x, in);
    if (Leaving) Spread4(leaving + x, out);
    for (int k = 0; k < 4; ++k) {
      Lanes s = LoadLanes(acc + 4 * (x + k));
      sums[k] = s;
      if (Entering) s += in[k];
      if (Leaving) s -= out[k];
      StoreLanes(acc + 4 * (x + k), s);
    }
    MeansOf4<Rule>(sums, inverse, row + x, dst + x);
  }
  for (; x < w; ++x) {
    Lanes s = LoadLanes(acc + 4 * x);
    dst[x] = MeanOf<Rule>(s, inverse, row[x]);
    if (Entering) s += Spread(entering[x]);
    if (Leaving) s -= Spread(leaving[x]);
    StoreLanes(acc + 4 * x, s);
  }
}

// Box mean down each column of a w x h image, kept for all columns at once
// in `acc` (4 sums per column) so the image is walked row by row.
template <int Rule>
void BoxColumns(RowFeed& in, uint32_t* out, int32_t outStride, int32_t w, int32_t h, int32_t r, uint32_t* acc) {
  std::fill(acc, acc + (size_t)w * 4, 0u);
  int32_t hi = std::min(h - 1, r);
  for (int32_t k = 0; k <= hi; ++k) AddRow(acc, in.Row(k), w);
  uint32_t len = (uint32_t)hi + 1;
  for (int32_t j = 0; j < h; ++j) {
    const uint32_t* row = in.Row(j);
    uint32_t* dst = out + (size_t)j * outStride;
    const uint32_t* entering = j + 1 + r <= h - 1 ? in.Row(j + 1 + r) : nullptr;
    const uint32_t* leaving = j - r >= 0 ? in.Row(j - r) : nullptr;
    if (len <= (uint32_t)kVectorWindowMax) {
      // The means and the sums' move to the next row in one visit.
      WithInverse((int32_t)len, [&](auto inverse) {
        if (entering && leaving)
          BoxColumnStep<Rule, true, true>(acc, dst, row, entering, leaving, w, inverse);
        else if (entering)
          BoxColumnStep<Rule, true, false>(acc, dst, row, entering, leaving, w, inverse);
        else if (leaving)
          BoxColumnStep<Rule, false, true>(acc, dst, row, entering, leaving, w, inverse);
        else
          BoxColumnStep<Rule, false, false>(acc, dst, row, entering, leaving, w, inverse);
      });
      len = len + (entering ? 1 : 0) - (leaving ? 1 : 0);
      continue;
    }
    // Windows too long for the vector mean divide channel by channel.
    Divider dv;
    SetDivisor(dv, len);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t* s = acc + 4 * x;
      dst[x] = Assemble<Rule>(Divide(dv, s[0]), Divide(dv, s[1]), Divide(dv, s[2]), Divide(dv, s[3]), row[x]);
    }
    if (entering) {
      AddRow(acc, entering, w);
      ++len;
    }
    if (leaving) {
      SubRow(acc, leaving, w);
      --len;
    }
  }
}

template <int Rule>
inline void AddWeighted(uint32_t* s, uint32_t wk, uint32_t p) {
  if (Rule != kMeanAlphaOnly) {
    s[0] += wk * (p & 0xFF);
    s[1] += wk * ((p >> 8) & 0xFF);
    s[2] += wk * ((p >> 16) & 0xFF);
  }
  s[3] += wk * (p >> 24);
}

// A full window (radius r on both sides inside the line) sums its weights
// in three parts: the flat band around the centre and the two tails whose
// weights halve with each step out. Each part moves one pixel along in a
// fixed number of steps: the band adds the pixel that enters and drops the
// one that leaves; the near tail takes in the pixel that left the band at
// 256, halves, and loses its farthest tap; the far tail doubles, hands its
// nearest tap to the band, and takes in a new farthest tap. `tailTaps` is
// how many weights each tail holds (D, at most 9); the farthest weighs
// 2^(9 - D), so the halving and doubling stay exact.
struct FullWindow {
  int32_t m;         // the band is centre - m .. centre + m
  int32_t tailTaps;  // D
  uint32_t farShift; // the farthest tail weight is 1 << farShift
  double inverse;    // 1 / the weights of a full window
};

inline void SetFullWindow(FullWindow& f, const Kernel& kn, int32_t r) {
  f.m = r - kn.bandLo;
  f.tailTaps = std::min(9, kn.bandLo);
  f.farShift = (uint32_t)(9 - f.tailTaps);
  f.inverse = 1.0 / std::max(kn.sums[2 * r + 1], 1);
}

// The mean of a full window from its band sum and tails, as a pixel.
template <int Rule>
inline uint32_t FullMean(const FullWindow& f, Lanes band, Lanes nearT, Lanes farT, uint32_t input) {
  return MeanOf<Rule>((band << 9) + nearT + farT, f.inverse, input);
}

// Pixel p weighed by tap k of the kernel.
inline Lanes Tap(const Kernel& kn, int32_t k, uint32_t p) {
  const Lanes none = {0, 0, 0, 0};
  return kn.k[k] ? Spread(p) << kn.shift[k] : none;
}

// The tails of the next centre: `leaving` leaves the band at the near end,
// `entering` enters it at the far end, `lost` and `gained` are the taps that
// leave and enter the tails.
inline void MoveTails(const FullWindow& f, Lanes& nearT, Lanes& farT, Lanes leaving, Lanes entering, Lanes lost,
                      Lanes gained) {
  nearT = (leaving << 8) + ((nearT - (lost << f.farShift)) >> 1);
  farT = ((farT - (entering << 8)) << 1) + (gained << f.farShift);
}

// Weighted mean along rows: the weights K[0], K[1], ... start at the first
// pixel of the clipped window and the sum is divided by the weights used;
// a window whose weights are all 0 divides by 1, giving 0. Pixels whose
// window is clipped add their taps one by one over the band's sum from
// `prefix`, which holds (n + 1) x 4 running totals: in full from the start
// over the first 2r + 2 entries, and over the last ones from a fresh start,
// since a clipped window at either end only takes differences there. The
// full windows between move along as FullWindow describes.
template <int Rule>
void WeightedRows(const uint32_t* in, int32_t inStride, uint32_t* out, int32_t n, int32_t from, int32_t to,
                  int32_t h, int32_t r, const Kernel& kn, uint32_t* prefix) {
  FullWindow fw;
  SetFullWindow(fw, kn, r);
  const int32_t firstFull = r, lastFull = n - 1 - r;  // empty when the row is shorter than a window
  const int32_t leftEnd = std::min(n, 2 * r + 1);      // prefix entries 0 .. leftEnd
  const int32_t rightStart = std::max(leftEnd, n - 2 * r);
  const int32_t D = fw.tailTaps, m = fw.m;
  const Lanes zero = {0, 0, 0, 0};
  for (int32_t j = 0; j < h && firstFull <= lastFull; ++j) {
    // A line at least one window long. Up to the first full window, the
    // window starts at pixel 0 and its weights stay where they are: each
    // step adds the pixel that enters at the far end. After the last full
    // window the weights start r before the centre as in a full one, so the
    // full windows' moves go on with 0 for the pixels past the end.
    const uint32_t* row = in + (size_t)j * inStride;
    uint32_t* dst = out + (size_t)j * (to - from);
    int32_t i = from;
    if (i < r) {
      Lanes s = zero;
      for (int32_t k = 0; k <= i + r; ++k) s += Tap(kn, k, row[k]);
      for (; i < r && i < to; ++i) {
        dst[i - from] = MeanOf<Rule>(s, kn.inverse[i + r + 1], row[i]);
        s += Tap(kn, i + r + 1, row[i + r + 1]);
      }
    }
    if (i >= to) continue;
    // From here on a window's sums start as a full one's would, reading 0
    // past the end.
    auto at = [&](int32_t t) { return t < n ? Spread(row[t]) : zero; };
    Lanes band = zero, nearT = zero, farT = zero;
    for (int32_t t = i - m; t <= i + m; ++t) band += at(t);
    for (int32_t d = 1; d <= D; ++d) {
      nearT += Spread(row[i - m - d]) << (9 - d);
      farT += at(i + m + d) << (9 - d);
    }
    // Full windows whose next step's taps all lie inside the line.
    WithInverse(kn.sums[2 * r + 1], [&](auto fullInverse) {
      for (const int32_t inside = std::min(to - 1, n - 1 - r); i < inside; ++i) {
        dst[i - from] = MeanOf<Rule>((band << 9) + nearT + farT, fullInverse, row[i]);
        Lanes leaving = Spread(row[i - m]), entering = Spread(row[i + m + 1]);
        band += entering - leaving;
        MoveTails(fw, nearT, farT, leaving, entering, Spread(row[i - m - D]), Spread(row[i + m + D + 1]));
      }
    });
    for (;; ++i) {
      int32_t len = std::min(n - 1, i + r) - (i - r) + 1;
      dst[i - from] = MeanOf<Rule>((band << 9) + nearT + farT, kn.inverse[len], row[i]);
      if (i == to - 1) break;
      Lanes leaving = Spread(row[i - m]);
      Lanes entering = i + m + 1 < n ? Spread(row[i + m + 1]) : zero;
      Lanes gained = i + m + D + 1 < n ? Spread(row[i + m + D + 1]) : zero;
      band += entering - leaving;
      MoveTails(fw, nearT, farT, leaving, entering, Spread(row[i - m - D]), gained);
    }
  }
  // Lines shorter than a window: every window is clipped, tap by tap.
  for (int32_t j = 0; j < h && firstFull > lastFull; ++j) {
    const uint32_t* row = in + (size_t)j * inStride;
    uint32_t* dst = out + (size_t)j * (to - from);
    prefix[0] = prefix[1] = prefix[2] = prefix[3] = 0;
    for (int32_t t = 0; t < n; ++t) {
      if (t == leftEnd && t < rightStart) t = rightStart;
      uint32_t* next = prefix + 4 * (t + 1);
      if (t == rightStart && t > leftEnd)
        std::fill(next - 4, next, 0u);
      std::copy(next - 4, next, next);
      AddPixel(next, row[t]);
    }
    for (int32_t i = from; i < to; ++i) {
      int32_t lo = std::max(0, i - r);
      int32_t len = std::min(n - 1, i + r) - lo + 1;
      uint32_t s[4] = {0, 0, 0, 0};
      int32_t bandEnd = std::min(kn.bandHi, len - 1);
      if (kn.bandLo <= bandEnd) {
        const uint32_t* a = prefix + 4 * (lo + kn.bandLo);
        const uint32_t* b = prefix + 4 * (lo + bandEnd + 1);
        for (int c = 0; c < 4; ++c) s[c] = 512 * (b[c] - a[c]);
      }
      const uint32_t* base = row + lo;
      for (int32_t k = kn.first, e = std::min(kn.bandLo - 1, len - 1); k <= e; ++k)
        AddWeighted<Rule>(s, (uint32_t)kn.k[k], base[k]);
      for (int32_t k = kn.bandHi + 1, e = std::min(kn.last, len - 1); k <= e; ++k)
        AddWeighted<Rule>(s, (uint32_t)kn.k[k], base[k]);
      uint32_t den = (uint32_t)std::max(kn.sums[len], 1);
      dst[i - from] = Assemble<Rule>(s[0] / den, s[1] / den, s[2] / den, s[3] / den, row[i]);
    }
  }
}

// How a weighted column pass holds its sums. PixelColumns: four channel
// sums per column, one column per vector. AlphaColumns, for a pass that
// keeps alpha alone: one alpha sum per column, so four neighbouring columns
// go in one vector (sums[x] is column x's), a quarter of the work. Each
// visits the columns x = 0, kStep, ... below w; a partial last group of
// AlphaColumns reads and writes only the columns that exist, and its sums
// of columns past w are never output (the sums arrays hold 4 w entries).
struct PixelColumns {
  static constexpr int32_t kStep = 1;
  static Lanes Load(const uint32_t* row, int32_t x, int32_t) { return Spread(row[x]); }
  static uint32_t* At(uint32_t* sums, int32_t x) { return sums + 4 * x; }
  template <int Rule, typename Inverse>
  static void Put(uint32_t* dst, const uint32_t* mid, int32_t x, int32_t, Lanes sums, Inverse inverse) {
    dst[x] = MeanOf<Rule>(sums, inverse, mid[x]);
  }
};

struct AlphaColumns {
  static constexpr int32_t kStep = 4;
  static Lanes Load(const uint32_t* row, int32_t x, int32_t w) {
    Lanes v = {0, 0, 0, 0};
    if (x + 4 <= w) {
      std::memcpy(&v, row + x, sizeof v);
    } else {
      uint32_t part[4] = {0, 0, 0, 0};
      for (int32_t k = 0; k < w - x; ++k) part[k] = row[x + k];
      std::memcpy(&v, part, sizeof v);
    }
    return v >> 24;
  }
  static uint32_t* At(uint32_t* sums, int32_t x) { return sums + x; }
  template <int Rule, typename Inverse>
  static void Put(uint32_t* dst, const uint32_t*, int32_t x, int32_t w, Lanes sums, Inverse inverse) {
    Lanes px = (Lanes)Quotient(sums, inverse) << 24;
    if (x + 4 <= w) {
      StoreLanes(dst + x, px);
    } else {
      uint32_t part[4];
      std::memcpy(part, &px, sizeof part);
      for (int32_t k = 0; k < w - x; ++k) dst[x + k] = part[k];
    }
  }
};

// sums += each column of `row` << shift (0: the row itself), or -= it.
template <class P, bool Subtract = false>
inline void AddColumns(uint32_t* sums, const uint32_t* row, int32_t w, uint32_t shift = 0) {
  for (int32_t x = 0; x < w; x += P::kStep) {
    Lanes v = LoadLanes(P::At(sums, x)), t = P::Load(row, x, w) << shift;
    StoreLanes(P::At(sums, x), Subtract ? v - t : v + t);
  }
}

// One output row of full windows down the columns, and every column's band
// and tails moved on to the next row (see WeightedColumns). Rows past the
// end (`entering`, `gained` absent) count as 0.
template <int Rule, class P, bool Entering, bool Gained, typename Inverse>
void WeightedColumnStep(const FullWindow& fw, uint32_t* acc, uint32_t* nearT, uint32_t* farT, uint32_t* dst,
                        const uint32_t* mid, const uint32_t* leaving, const uint32_t* entering, const uint32_t* lost,
                        const uint32_t* gained, int32_t w, Inverse inverse) {
  const Lanes none = {0, 0, 0, 0};
  for (int32_t x = 0; x < w; x += P::kStep) {
    uint32_t *a = P::At(acc, x), *nr = P::At(nearT, x), *fr = P::At(farT, x);
    Lanes band = LoadLanes(a), nearX = LoadLanes(nr), farX = LoadLanes(fr);
    P::template Put<Rule>(dst, mid, x, w, (band << 9) + nearX + farX, inverse);
    Lanes out = P::Load(leaving, x, w);
    Lanes in = Entering ? P::Load(entering, x, w) : none;
    StoreLanes(a, band + in - out);
    MoveTails(fw, nearX, farX, out, in, P::Load(lost, x, w), Gained ? P::Load(gained, x, w) : none);
    StoreLanes(nr, nearX);
    StoreLanes(fr, farX);
  }
}

// Weighted mean down the columns. `acc` keeps the plain sums of the band's
// rows for every column, moved along like the box sums (the band only ever
// moves down); a clipped window adds its tail rows per output row, while
// the full windows keep both tails of every column in `nearT` and `farT`
// (w x 4 entries each) and move them along as FullWindow describes. The
// soft shadow's pass, alpha alone, holds them as AlphaColumns.
template <int Rule>
void WeightedColumns(RowFeed& in, uint32_t* out, int32_t outStride, int32_t w, int32_t h, int32_t r, const Kernel& kn,
                     uint32_t* acc, uint32_t* nearT, uint32_t* farT) {
  typedef std::conditional_t<Rule == kMeanAlphaOnly, AlphaColumns, PixelColumns> P;
  FullWindow fw;
  SetFullWindow(fw, kn, r);
  const int32_t D = fw.tailTaps, m = fw.m;
  const size_t lanes = (size_t)w * 4;
  // A column at least one window long: no window is clipped at both ends,
  // and the clipped ones move along as the full ones do.
  const bool whole = h >= 2 * r + 1;
  std::fill(acc, acc + lanes, 0u);
  int32_t heldLo = 0, heldHi = -1;  // band rows summed in acc; none while heldHi < heldLo
  for (int32_t j = 0; j < h; ++j) {
    int32_t lo = std::max(0, j - r);
    int32_t hi = std::min(h - 1, j + r);
    int32_t len = hi - lo + 1;
    int32_t bandLo = lo + kn.bandLo, bandHi = std::min(lo + kn.bandHi, hi);
    if (bandLo > bandHi) {
      if (heldHi >= heldLo) std::fill(acc, acc + lanes, 0u);
      heldLo = 0;
      heldHi = -1;
    } else {
      // From an empty band every row is new; adding the rows that enter
      // before taking out the ones that leave also covers a jump.
      int32_t addFrom = heldHi >= heldLo ? heldHi + 1 : bandLo;
      for (int32_t t = addFrom; t <= bandHi; ++t) AddColumns<P>(acc, in.Row(t), w);
      if (heldHi >= heldLo)
        for (int32_t t = heldLo; t < bandLo; ++t) AddColumns<P, true>(acc, in.Row(t), w);
      heldLo = bandLo;
      heldHi = bandHi;
    }
    const uint32_t* mid = in.Row(j);
    uint32_t* dst = out + (size_t)j * outStride;
    if (whole && j < r) {
      // Windows from row 0, whose weights stay where they are: the weighted
      // sums of every column, in `nearT` until the first full window, take
      // in the row that enters at the far end at each step.
      if (j == 0) {
        std::fill(nearT, nearT + lanes, 0u);
        for (int32_t k = 0; k <= r; ++k)
          if (kn.k[k]) AddColumns<P>(nearT, in.Row(k), w, kn.shift[k]);
      }
      const double inverse = kn.inverse[j + r + 1];
      for (int32_t x = 0; x < w; x += P::kStep)
        P::template Put<Rule>(dst, mid, x, w, LoadLanes(P::At(nearT, x)), inverse);
      if (kn.k[j + r + 1]) AddColumns<P>(nearT, in.Row(j + r + 1), w, kn.shift[j + r + 1]);
      continue;
    }
    if (j - r >= 0 && (whole || j + r <= h - 1)) {
      // Full windows, and after the last one (on a whole column) windows
      // whose weights start r rows up as in a full one: their moves go on
      // with 0 for the rows past the end.
      if (j == r) {
        std::fill(nearT, nearT + lanes, 0u);
        std::fill(farT, farT + lanes, 0u);
        for (int32_t d = 1; d <= D; ++d) {
          AddColumns<P>(nearT, in.Row(j - m - d), w, (uint32_t)(9 - d));
          AddColumns<P>(farT, in.Row(j + m + d), w, (uint32_t)(9 - d));
        }
      }
      const double inverse = kn.inverse[len];
      if (j + 1 > h - 1) {
        for (int32_t x = 0; x < w; x += P::kStep)
          P::template Put<Rule>(dst, mid, x, w,
                                (LoadLanes(P::At(acc, x)) << 9) + LoadLanes(P::At(nearT, x)) +
                                    LoadLanes(P::At(farT, x)),
                                inverse);
        continue;
      }
      // Each column's mean, then in the same visit its band and tails moved
      // on to row j + 1: the row leaving the band at the top is the one the
      // near tail takes in, the row entering at the bottom the one the far
      // tail hands over, so the band sums of the next row need no pass of
      // their own.
      const uint32_t* leaving = in.Row(j - m);
      const uint32_t* entering = j + m + 1 < h ? in.Row(j + m + 1) : nullptr;
      const uint32_t* lost = in.Row(j - m - D);
      const uint32_t* gained = j + m + D + 1 < h ? in.Row(j + m + D + 1) : nullptr;
      WithInverse(kn.sums[len], [&](auto weights) {
        if (entering && gained)
          WeightedColumnStep<Rule, P, true, true>(fw, acc, nearT, farT, dst, mid, leaving, entering, lost, gained,
                                                  w, weights);
        else if (entering)
          WeightedColumnStep<Rule, P, true, false>(fw, acc, nearT, farT, dst, mid, leaving, entering, lost, gained,
                                                   w, weights);
        else
          WeightedColumnStep<Rule, P, false, false>(fw, acc, nearT, farT, dst, mid, leaving, entering, lost, gained,
                                                    w, weights);
      });
      heldLo = j + 1 - m;
      heldHi = std::min(j + 1 + m, h - 1);
      continue;
    }
    const uint32_t* tailRow[20];
    uint32_t tailWeight[20];
    int tails = 0;
    for (int32_t k = kn.first, e = std::min(kn.bandLo - 1, len - 1); k <= e; ++k, ++tails) {
      tailRow[tails] = in.Row(lo + k);
      tailWeight[tails] = (uint32_t)kn.k[k];
    }
    for (int32_t k = kn.bandHi + 1, e = std::min(kn.last, len - 1); k <= e; ++k, ++tails) {
      tailRow[tails] = in.Row(lo + k);
      tailWeight[tails] = (uint32_t)kn.k[k];
    }
    const bool band = heldHi >= heldLo;
    uint32_t den = (uint32_t)std::max(kn.sums[len], 1);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t s[4] = {0, 0, 0, 0};
      if (band) {
        // Column x's band sums: its four channels, or its alpha alone.
        if (P::kStep == 1)
          for (int c = 0; c < 4; ++c) s[c] = 512 * acc[4 * x + c];
        else
          s[3] = 512 * acc[x];
      }
      for (int t = 0; t < tails; ++t) AddWeighted<Rule>(s, tailWeight[t], tailRow[t][x]);
      dst[x] = Assemble<Rule>(s[0] / den, s[1] / den, s[2] / den, s[3] / den, mid[x]);
    }
  }
}

// One pass of the plan, dispatched on its channel rule.
typedef void (*RowPassFn)(const uint32_t*, int32_t, uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
const RowPassFn kBoxRowPasses[3] = {BoxRows<kMeanColourKeepAlpha>, BoxRows<kMeanAll>,
                                    BoxRows<kMeanAlphaOnly>};
typedef void (*ColumnPassFn)(RowFeed&, uint32_t*, int32_t, int32_t, int32_t, int32_t, uint32_t*);
const ColumnPassFn kBoxColumnPasses[3] = {BoxColumns<kMeanColourKeepAlpha>, BoxColumns<kMeanAll>,
                                          BoxColumns<kMeanAlphaOnly>};
typedef void (*WeightedRowFn)(const uint32_t*, int32_t, uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                              const Kernel&, uint32_t*);
const WeightedRowFn kWeightedRowPasses[3] = {WeightedRows<kMeanColourKeepAlpha>, WeightedRows<kMeanAll>,
                                             WeightedRows<kMeanAlphaOnly>};
typedef void (*WeightedColumnFn)(RowFeed&, uint32_t*, int32_t, int32_t, int32_t, int32_t, const Kernel&, uint32_t*,
                                 uint32_t*, uint32_t*);
const WeightedColumnFn kWeightedColumnPasses[3] = {
    WeightedColumns<kMeanColourKeepAlpha>, WeightedColumns<kMeanAll>, WeightedColumns<kMeanAlphaOnly>};

// A blur in strips of columns, each on its own drawing worker (or one strip
// on this thread): a two-pass blur makes the rows of its strip into its own
// ring of rows, whose windows reach over the strip's edges into the whole
// row, and its column pass reads them from there with its own slice of the
// column sums. A row pass alone goes in bands of rows. Every pixel is
// computed as on one thread.
struct BlurCall {
  const EffectArgs* a;
  const BlurPlan* plan;
  const Kernel* kn;
  int32_t r;
  const uint32_t* src;
  uint32_t* rings;     // one ring of ringRows x stripMax per strip
  int32_t ringRows, stripMax;
  uint32_t* acc;       // column sums and tails, `lanes` apart
  uint32_t* prefixes;  // a row pass's running totals per strip or band, `lanes` apart
  size_t lanes;
};

void BlurRowBand(void* context, int32_t first, int32_t end, int32_t band) {
  const BlurCall& b = *(const BlurCall*)context;
  const EffectArgs& a = *b.a;
  const uint32_t* in = b.src + (size_t)first * a.W;
  uint32_t* out = a.result + (size_t)first * a.w;
  if (b.kn)
    kWeightedRowPasses[b.plan->rule](in, a.W, out, a.w, 0, a.w, end - first, b.r, *b.kn, b.prefixes + band * b.lanes);
  else
    kBoxRowPasses[b.plan->rule](in, a.W, out, a.w, 0, a.w, end - first, b.r);
}

void BlurColumnStrip(void* context, int32_t first, int32_t end, int32_t strip) {
  const BlurCall& b = *(const BlurCall*)context;
  const EffectArgs& a = *b.a;
  const int32_t w = end - first;
  RowFeed feed = {b.src, a.W, nullptr, b.ringRows, 0, a.w, first, w, kBoxRowPasses[b.plan->rule],
                  b.kn ? kWeightedRowPasses[b.plan->rule] : nullptr, b.kn, nullptr, b.r};
  if (b.plan->horizontal) {
    feed.ring = b.rings + (size_t)strip * b.ringRows * b.stripMax;
    feed.prefix = b.prefixes ? b.prefixes + strip * b.lanes : nullptr;
  }
  uint32_t* acc = b.acc + 4 * (size_t)first;
  if (b.kn)
    kWeightedColumnPasses[b.plan->rule](feed, a.result + first, a.w, w, a.h, b.r, *b.kn, acc, acc + b.lanes,
                                        acc + 2 * b.lanes);
  else
    kBoxColumnPasses[b.plan->rule](feed, a.result + first, a.w, w, a.h, b.r, acc);
}

int RunBlur(const EffectArgs& a, int code) {
  if (a.w < 1 || a.h < 1) return 0;
  const BlurPlan& plan = kBlurPlans[code - 2][a.hasTransparency ? 1 : 0];
  int32_t r = a.p > 0 ? a.p : 1;
  Kernel* kn = nullptr;
  if (plan.weighted) {
    // The weights depend on the radius itself, not only on how far the
    // window reaches.
    r = std::min(r, kKernelRadiusMax);
    kn = (Kernel*)AllocEffectTemp(sizeof(Kernel));
    if (!kn) return -1;
    BuildKernel(*kn, r);
  } else {
    // A box window never reaches past the area, so larger radii are equal.
    r = std::min(r, std::max(a.w, a.h));
  }
  const bool both = plan.horizontal && plan.vertical;
  const size_t lanes = ((size_t)a.w + 1) * 4;
  // Work in pixel-passes, for the crossover of the drawing workers; a
  // weighted pass counts as one too. The frame waits for the slowest strip:
  // under Wine on the loaded build machine a 640 x 480 kernel blur (the
  // sample game's cross-fade, every frame of it) took 2.8 / 4.1 / 9.3 ms
  // (tenth percentile / median / ninetieth) in four strips against
  // 1.6 / 1.9 / 2.2 ms on this thread alone. Full-HD pictures still go to
  // the workers.
  const int64_t work = (int64_t)a.w * a.h * (both ? 2 : 1);
  const int32_t bands = work >= WorkerInlinePixels() ? ImageBandCount() : 1;
  BlurCall b = {&a, &plan, kn, r, a.source + (size_t)a.y0 * a.W + a.x0, nullptr,
                (int32_t)std::min<int64_t>(a.h, 2 * (int64_t)r + 2), (a.w + bands - 1) / bands, nullptr, nullptr,
                lanes};
  int status = -1;
  if (both) {
    b.rings = (uint32_t*)AllocEffectTemp((uint64_t)b.stripMax * b.ringRows * bands * 4);
    if (!b.rings) goto done;
  }
  // Column sums for a vertical pass, and after them both tails of each
  // column for a weighted one; a weighted row pass keeps its running totals
  // (one entry longer) last, one set per strip or band.
  if (plan.vertical || kn) {
    b.acc = (uint32_t*)AllocEffectTemp((uint64_t)lanes * 4 * (kn ? 3 + bands : 1));
    if (!b.acc) goto done;
    if (kn) b.prefixes = b.acc + 3 * lanes;
  }
  if (!plan.vertical) {
    if (bands > 1)
      RunImageBands(BlurRowBand, &b, a.h, work);
    else
      BlurRowBand(&b, 0, a.h, 0);
  } else if (bands > 1) {
    RunImageBands(BlurColumnStrip, &b, a.w, work);
  } else {
    BlurColumnStrip(&b, 0, a.w, 0);
  }
  status = 0;
done:
  std::free(b.acc);
  std::free(b.rings);
  std::free(kn);
  return status;
}

}  // namespace

int EffectKernelBlur(const EffectArgs& a) { return RunBlur(a, 2); }
int EffectHorizontalBlur(const EffectArgs& a) { return RunBlur(a, 3); }
int EffectVerticalBlur(const EffectArgs& a) { return RunBlur(a, 4); }
int EffectBoxBlur(const EffectArgs& a) { return RunBlur(a, 5); }
int EffectSoftShadow(const EffectArgs& a) { return RunBlur(a, 6); }
int EffectBoxShadow(const EffectArgs& a) { return RunBlur(a, 7); }
