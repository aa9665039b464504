// ResizeLayerImage with its buffer modes, the bicubic of method 31 and the
// worker-banded bilinear average of method 41 (the Lanczos resampler lives
// in lanczos_resample.cpp).
#include "image/resize_methods.h"
#include <cstdlib>
#include <cstring>
#include "core/startup_state.h"
#include "core/user_settings.h"
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"
#include "image/image_bands.h"
#include "scene/drawing_workers.h"
#include "scene/scalers.h"
#include "scene/span_kernels.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// ---------------------------------------------------------------- bicubic tables
struct BicubicTables {
  int32_t k[513];
  // Tap distances for a fraction f, to the taps at -1, 0, +1, +2.
  int16_t dist[4][256];
};

const BicubicTables& Bicubic() {
  static BicubicTables t;
  static bool built = false;
  if (!built) {
    for (int i = 0; i <= 512; ++i) {
      double x = i / 256.0;
      double v = x <= 1.0 ? 1.0 - 2.0 * x * x + x * x * x : 4.0 - 8.0 * x + 5.0 * x * x - x * x * x;
      t.k[i] = (int32_t)(v * 256.0);
    }
    for (int f = 0; f < 256; ++f) {
      t.dist[0][f] = (int16_t)(256 + f);
      t.dist[1][f] = (int16_t)f;
      t.dist[2][f] = (int16_t)(256 - f);
      t.dist[3][f] = (int16_t)(512 - f);
    }
    built = true;
  }
  return t;
}

// Output entries [*begin, *end) whose source index origin + (pos >> 8) lies
// inside 0..size - 1: after the last one below 0, up to the first one at or
// beyond the size.
void VisibleRange(const int64_t* pos, int32_t count, int64_t origin, int32_t size, int32_t* begin, int32_t* end) {
  int32_t b = 0;
  for (int32_t i = 0; i < count; ++i)
    if (origin + (pos[i] >> 8) < 0) b = i + 1;
  int32_t e = b;
  while (e < count && origin + (pos[e] >> 8) < size) ++e;
  *begin = b;
  *end = e;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

inline uint32_t ClampByte(int64_t v) { return v < 0 ? 0u : v > 255 ? 255u : (uint32_t)v; }

// ---------------------------------------------------------------- method 41
// Job words of kind 41.
enum : int {
  kWordFirstRow = 2, kWordEndRow, kWordFirstColumn, kWordEndColumn, kWordX0c, kWordY0c, kWordX1c, kWordY1c,
  kWordSourceWidth, kWordSourceHeight, kWordTargetWidthC, kWordTargetHeightC, kWordResult, kWordSource,
};

struct InterpolateCall {
  int32_t jA, jB, iA, iB;
  int32_t x0c, y0c, x1c, y1c, W, H, twc, thc;
  uint32_t* result;
  const uint32_t* source;
};

void FillResizeBand(WorkerJob* job, int32_t m, int32_t k, void* context) {
  const InterpolateCall& c = *(const InterpolateCall*)context;
  int32_t rows = c.jB - c.jA;
  SetJobInt(job, kWordFirstRow, c.jA + BandFirstRow(rows, m, k));
  SetJobInt(job, kWordEndRow, c.jA + BandFirstRow(rows, m + 1, k));
  SetJobInt(job, kWordFirstColumn, c.iA);
  SetJobInt(job, kWordEndColumn, c.iB);
  SetJobInt(job, kWordX0c, c.x0c);
  SetJobInt(job, kWordY0c, c.y0c);
  SetJobInt(job, kWordX1c, c.x1c);
  SetJobInt(job, kWordY1c, c.y1c);
  SetJobInt(job, kWordSourceWidth, c.W);
  SetJobInt(job, kWordSourceHeight, c.H);
  SetJobInt(job, kWordTargetWidthC, c.twc);
  SetJobInt(job, kWordTargetHeightC, c.thc);
  SetJobPtr(job, kWordResult, c.result);
  SetJobPtr(job, kWordSource, c.source);
}

// One bilinear sample of the two source rows at column position cx (8.8,
// absolute): the rows are blended along x first, then the two results
// along y. Every sum stays below 65536, as the 16-bit lanes need.
inline void Sample(const uint8_t* r0, const uint8_t* r1, int32_t cx, uint32_t fy, uint32_t* out) {
  uint32_t fx = (uint32_t)cx & 255u;
  const uint8_t* a = r0 + (size_t)(cx >> 8) * 4;
  const uint8_t* b = r1 + (size_t)(cx >> 8) * 4;
  for (int ch = 0; ch < 4; ++ch) {
    uint32_t top = (a[ch] * (256u - fx) + a[4 + ch] * fx) >> 8;
    uint32_t bottom = (b[ch] * (256u - fx) + b[4 + ch] * fx) >> 8;
    out[ch] = (top * (256u - fy) + bottom * fy) >> 8;
  }
}

// The source row and its weight of a vertical position (8.8, relative to
// the area's first row); the weight is dropped on the last source row, whose
// lower neighbour would be the spare row.
inline void RowOf(int64_t pos, int32_t origin, int32_t H, int64_t* row, uint32_t* fy) {
  *row = origin + (pos >> 8);
  *fy = (uint32_t)(pos & 255);
  if (*row >= H - 1) *fy = 0;
}

void AverageRowPlain(uint32_t* d, int32_t iA, int32_t iB, const int32_t* columns, const uint8_t* a0,
                     const uint8_t* a1, uint32_t fyA, const uint8_t* b0, const uint8_t* b1, uint32_t fyB) {
  for (int32_t i = iA; i < iB; ++i) {
    uint32_t s[4][4];
    Sample(a0, a1, columns[2 * i], fyA, s[0]);
    Sample(b0, b1, columns[2 * i], fyB, s[1]);
    Sample(a0, a1, columns[2 * i + 1], fyA, s[2]);
    Sample(b0, b1, columns[2 * i + 1], fyB, s[3]);
    uint32_t v = 0;
    for (int ch = 0; ch < 4; ++ch) {
      uint32_t left = (s[0][ch] + s[1][ch] + 1) >> 1, right = (s[2][ch] + s[3][ch] + 1) >> 1;
      v |= ((left + right + 1) >> 1) << (8 * ch);
    }
    d[i] = v;
  }
}

#if defined(__SSE2__)
// The same sample in 16-bit lanes: the left/right pair of each row weighted
// by the column's fraction and summed, then top and bottom by fy.
inline __m128i SampleSse2(const uint8_t* r0, const uint8_t* r1, int32_t cx, __m128i wy, __m128i zero) {
  short fx = (short)(cx & 255), gx = (short)(256 - fx);
  __m128i wx = _mm_set_epi16(fx, fx, fx, fx, gx, gx, gx, gx);
  size_t o = (size_t)(cx >> 8) * 4;
  __m128i t = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(r0 + o)), zero), wx);
  __m128i b = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(r1 + o)), zero), wx);
  t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_si128(t, 8)), 8);
  b = _mm_srli_epi16(_mm_add_epi16(b, _mm_srli_si128(b, 8)), 8);
  __m128i v = _mm_mullo_epi16(_mm_unpacklo_epi64(t, b), wy);
  return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_si128(v, 8)), 8);
}

void AverageRowSse2(uint32_t* d, int32_t iA, int32_t iB, const int32_t* columns, const uint8_t* a0,
                    const uint8_t* a1, uint32_t fyA, const uint8_t* b0, const uint8_t* b1, uint32_t fyB) {
  const __m128i zero = _mm_setzero_si128();
  short fa = (short)fyA, fb = (short)fyB;
  const __m128i wa = _mm_set_epi16(fa, fa, fa, fa, (short)(256 - fa), (short)(256 - fa), (short)(256 - fa),
                                   (short)(256 - fa));
  const __m128i wb = _mm_set_epi16(fb, fb, fb, fb, (short)(256 - fb), (short)(256 - fb), (short)(256 - fb),
                                   (short)(256 - fb));
  for (int32_t i = iA; i < iB; ++i) {
    int32_t ca = columns[2 * i], cb = columns[2 * i + 1];
    // (a + b + 1) >> 1 per lane: the rows' samples of each column, then the
    // two columns.
    __m128i left = _mm_avg_epu16(SampleSse2(a0, a1, ca, wa, zero), SampleSse2(b0, b1, ca, wb, zero));
    __m128i right = _mm_avg_epu16(SampleSse2(a0, a1, cb, wa, zero), SampleSse2(b0, b1, cb, wb, zero));
    __m128i v = _mm_avg_epu16(left, right);
    d[i] = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(v, v));
  }
}
#endif

}  // namespace

int32_t BicubicWeight(int32_t i) { return (i < 0 || i > 512) ? 0 : Bicubic().k[i]; }

// ---------------------------------------------------------------- method 31
namespace {

struct BicubicCall {
  uint32_t* result;
  const uint32_t* source;
  const int64_t* tx;
  const int64_t* ty;
  int32_t x0, y0, W, H, tw, iA, iB, jA, jB;
};

#if defined(__SSE2__)
// One output pixel whose 16 taps all lie inside the image, four channels at
// once: the tap weights (wy·wx) / 256 are made four at a time (16-bit
// multiply-adds give the exact products, the division truncates toward 0),
// each row's four pixels are paired for multiply-adds as the Lanczos rows
// are, and the quotient is a single-precision division. The sums stay
// below 2^21 and the weights' sum below 2^13 in size, so the rounded
// quotient truncates as the exact one wherever it lies in 0..255 (it lies
// at least 1 / weights from the next integer, far beyond the rounding
// error), and on the same side of that range elsewhere.
inline uint32_t BicubicInsideSse2(const uint32_t* taps, int32_t W, const int32_t* wy, const int32_t* wx) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wxv = _mm_setr_epi32(wx[0], wx[1], wx[2], wx[3]);
  __m128i acc = zero, weights = zero;
  for (int ky = 0; ky < 4; ++ky) {
    __m128i prod = _mm_madd_epi16(wxv, _mm_set1_epi32(wy[ky] & 0xFFFF));
    __m128i w = _mm_srai_epi32(_mm_add_epi32(prod, _mm_and_si128(_mm_srai_epi32(prod, 31), _mm_set1_epi32(255))), 8);
    weights = _mm_add_epi32(weights, w);
    __m128i w16 = _mm_packs_epi32(w, w);
    __m128i v = _mm_loadu_si128((const __m128i*)(taps + (size_t)ky * (size_t)W));
    __m128i next = _mm_srli_si128(v, 4);
    __m128i a = _mm_unpacklo_epi8(_mm_unpacklo_epi8(v, next), zero);
    __m128i b = _mm_unpacklo_epi8(_mm_unpackhi_epi8(v, next), zero);
    acc = _mm_add_epi32(acc, _mm_madd_epi16(a, _mm_shuffle_epi32(w16, 0x00)));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(b, _mm_shuffle_epi32(w16, 0x55)));
  }
  weights = _mm_add_epi32(weights, _mm_shuffle_epi32(weights, 0x4E));
  weights = _mm_add_epi32(weights, _mm_shuffle_epi32(weights, 0xB1));
  int32_t total = _mm_cvtsi128_si32(weights);
  if (total == 0) total = 1;
  __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(acc), _mm_set1_ps((float)total)));
  __m128i words = _mm_packs_epi32(q, q);
  return (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(words, words));
}
#endif

// Output rows first .. end - 1; each row depends only on the source.
void BicubicRows(void* context, int32_t first, int32_t end, int32_t) {
  const BicubicCall& c = *(const BicubicCall*)context;
  const BicubicTables& t = Bicubic();
  const int32_t x0 = c.x0, y0 = c.y0, W = c.W, H = c.H, tw = c.tw, iA = c.iA, iB = c.iB;
  const int64_t pixels = (int64_t)W * H;
  const uint32_t* source = c.source;
  for (int32_t j = first; j < end; ++j) {
    uint32_t* d = c.result + (size_t)j * (size_t)tw;
    if (j < c.jA || j >= c.jB || iA >= iB) {
      std::memset(d, 0, (size_t)tw * 4u);
      continue;
    }
    if (iA > 0) std::memset(d, 0, (size_t)iA * 4u);
    if (iB < tw) std::memset(d + iB, 0, (size_t)(tw - iB) * 4u);
    int32_t row = (int32_t)(y0 + (c.ty[j] >> 8));
    uint32_t fy = (uint32_t)c.ty[j] & 255u;
    int32_t wy[4];
    for (int k = 0; k < 4; ++k) wy[k] = t.k[t.dist[k][fy]];
    bool rowsInside = row >= 1 && row + 2 < H;
    for (int32_t i = iA; i < iB; ++i) {
      int32_t col = (int32_t)(x0 + (c.tx[i] >> 8));
      uint32_t fx = (uint32_t)c.tx[i] & 255u;
      int32_t wx[4];
      for (int k = 0; k < 4; ++k) wx[k] = t.k[t.dist[k][fx]];
      int64_t sum[4] = {0, 0, 0, 0};
      int64_t weights = 0;
      // A tap takes part when its offset lies inside the W x H pixels: left
      // of column 0 that is the last pixel of the row above.
      bool inside = rowsInside && col >= 1 && col + 2 < W;
#if defined(__SSE2__)
      if (inside) {
        d[i] = BicubicInsideSse2(source + (size_t)(row - 1) * (size_t)W + (size_t)(col - 1), W, wy, wx);
        continue;
      }
#endif
      for (int ky = 0; ky < 4; ++ky) {
        int64_t base = (int64_t)(row - 1 + ky) * W + (col - 1);
        for (int kx = 0; kx < 4; ++kx) {
          int64_t off = base + kx;
          if (!inside && (off < 0 || off >= pixels)) continue;
          int32_t w = (wy[ky] * wx[kx]) / 256;
          const uint8_t* s = (const uint8_t*)(source + off);
          sum[0] += (int64_t)s[0] * w;
          sum[1] += (int64_t)s[1] * w;
          sum[2] += (int64_t)s[2] * w;
          sum[3] += (int64_t)s[3] * w;
          weights += w;
        }
      }
      if (weights == 0) weights = 1;
      d[i] = ClampByte(sum[0] / weights) | ClampByte(sum[1] / weights) << 8 | ClampByte(sum[2] / weights) << 16 |
             ClampByte(sum[3] / weights) << 24;
    }
  }
}

}  // namespace

void ResizeBicubic(uint32_t* result, const uint32_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                   int32_t W, int32_t H, int32_t tw, int32_t th) {
  if (!result || tw < 1 || th < 1) return;
  Bicubic();  // built here, before any worker reads the tables
  int64_t* tx = (int64_t*)std::malloc(sizeof(int64_t) * (size_t)tw);
  int64_t* ty = (int64_t*)std::malloc(sizeof(int64_t) * (size_t)th);
  if (!tx || !ty) {
    std::free(tx);
    std::free(ty);
    std::memset(result, 0, (size_t)tw * (size_t)th * 4u);
    return;
  }
  // The area spread over the target from its top-left corner, 8.8. The
  // product comes before the division, so that equal sizes step by whole
  // pixels and a 1:1 resize copies exactly.
  for (int32_t i = 0; i < tw; ++i) tx[i] = FloorDiv((int64_t)i * 256 * ((int64_t)x1 - x0 + 1), tw);
  for (int32_t j = 0; j < th; ++j) ty[j] = FloorDiv((int64_t)j * 256 * ((int64_t)y1 - y0 + 1), th);
  BicubicCall c{result, source, tx, ty, x0, y0, W, H, tw, 0, 0, 0, 0};
  if (source && W > 0 && H > 0) {
    VisibleRange(tx, tw, x0, W, &c.iA, &c.iB);
    VisibleRange(ty, th, y0, H, &c.jA, &c.jB);
  }
  // Sixteen taps a pixel: worth the workers from far fewer pixels than a
  // blend, so the crossover is weighed in taps.
  RunImageBands(BicubicRows, &c, th, (int64_t)tw * th * 16);
  std::free(tx);
  std::free(ty);
}

// ---------------------------------------------------------------- method 41
void RunResizeBandJob(int32_t worker) {
  const WorkerJob& job = g_WorkerJobs[worker];
  int32_t first = JobInt(job, kWordFirstRow), end = JobInt(job, kWordEndRow);
  int32_t iA = JobInt(job, kWordFirstColumn), iB = JobInt(job, kWordEndColumn);
  int32_t y0c = JobInt(job, kWordY0c), y1c = JobInt(job, kWordY1c);
  int32_t W = JobInt(job, kWordSourceWidth), H = JobInt(job, kWordSourceHeight);
  int32_t tw = JobInt(job, kWordTargetWidthC) / 100, thc = JobInt(job, kWordTargetHeightC);
  uint32_t* result = JobPtr<uint32_t>(job, kWordResult);
  const uint32_t* source = JobPtr<const uint32_t>(job, kWordSource);
  const int32_t* columns = g_SharedScalerTables.columns;
  int64_t span = (int64_t)y1c - y0c;
  int64_t den = thc - 100 == 0 ? 100 : (int64_t)thc - 100;
  int32_t origin = y0c / 100;
  void (*row)(uint32_t*, int32_t, int32_t, const int32_t*, const uint8_t*, const uint8_t*, uint32_t, const uint8_t*,
              const uint8_t*, uint32_t) = AverageRowPlain;
#if defined(__SSE2__)
  if (g_CpuFeatures.sse2) row = AverageRowSse2;
#endif
  for (int32_t j = first; j < end; ++j) {
    uint32_t* d = result + (size_t)j * (size_t)tw;
    if (iA > 0) std::memset(d, 0, (size_t)iA * 4u);
    if (iB < tw) std::memset(d + iB, 0, (size_t)(tw - iB) * 4u);
    int64_t rowA, rowB;
    uint32_t fyA, fyB;
    RowOf(span * 256 * j / den, origin, H, &rowA, &fyA);
    RowOf(span * (256 * (int64_t)j + 128) / den, origin, H, &rowB, &fyB);
    // The half-row sample stays on the image: past the last row (or before
    // the first) it takes the first sample's row and weight.
    if (rowB < 0 || rowB + 1 > H - 1) {
      rowB = rowA;
      fyB = fyA;
    }
    const uint8_t* a0 = (const uint8_t*)(source + (size_t)rowA * (size_t)W);
    const uint8_t* b0 = (const uint8_t*)(source + (size_t)rowB * (size_t)W);
    row(d, iA, iB, columns, a0, a0 + (size_t)W * 4u, fyA, b0, b0 + (size_t)W * 4u, fyB);
  }
}

void ResizeInterpolateThreaded(uint32_t* result, const uint32_t* source, int32_t x0c, int32_t y0c, int32_t x1c,
                               int32_t y1c, int32_t W, int32_t H, int32_t twc, int32_t thc) {
  int32_t tw = twc / 100, th = thc / 100;
  if (!result || tw < 1 || th < 1) return;
  if (tw > kImageSizeMax || th > kImageSizeMax) return;
  int64_t* tx = (int64_t*)std::malloc(sizeof(int64_t) * (size_t)tw);
  int64_t* ty = (int64_t*)std::malloc(sizeof(int64_t) * (size_t)th);
  if (!tx || !ty) {
    std::free(tx);
    std::free(ty);
    std::memset(result, 0, (size_t)tw * (size_t)th * 4u);
    return;
  }
  int64_t spanX = (int64_t)x1c - x0c, spanY = (int64_t)y1c - y0c;
  int64_t denX = twc - 100 == 0 ? 100 : (int64_t)twc - 100;
  int64_t denY = thc - 100 == 0 ? 100 : (int64_t)thc - 100;
  for (int32_t i = 0; i < tw; ++i) tx[i] = spanX * 256 * i / denX;
  for (int32_t j = 0; j < th; ++j) ty[j] = spanY * 256 * j / denY;
  int32_t ox = x0c / 100, oy = y0c / 100;
  InterpolateCall c{0, 0, 0, 0, x0c, y0c, x1c, y1c, W, H, twc, thc, result, source};
  if (source && W > 0 && H > 0) {
    VisibleRange(tx, tw, ox, W, &c.iA, &c.iB);
    VisibleRange(ty, th, oy, H, &c.jA, &c.jB);
  }
  if (c.iA >= c.iB) c.jA = c.jB = 0;
  for (int32_t j = 0; j < th; ++j)
    if (j < c.jA || j >= c.jB) std::memset(result + (size_t)j * (size_t)tw, 0, (size_t)tw * 4u);
  // Two column positions per output column (x and x + 1/2), held as
  // absolute 8.8 source positions. A position whose right neighbour would
  // lie past the last column (the spare pixel, or the next row) takes the
  // first one's column and weight; on the last column the weight is 0.
  int32_t* columns = g_SharedScalerTables.columns;
  for (int32_t i = c.iA; i < c.iB; ++i) {
    int64_t colA = ox + (tx[i] >> 8), colB = ox + ((spanX * (256 * (int64_t)i + 128) / denX) >> 8);
    int64_t fA = tx[i] & 255, fB = (spanX * (256 * (int64_t)i + 128) / denX) & 255;
    if (colA >= W - 1) fA = 0;
    if (colB < 0 || colB + 1 > W - 1) {
      colB = colA;
      fB = fA;
    }
    columns[2 * i] = (int32_t)(colA * 256 + fA);
    columns[2 * i + 1] = (int32_t)(colB * 256 + fB);
  }
  std::free(tx);
  std::free(ty);
  if (c.jA >= c.jB) return;
  RegisterWorkerJobBody(kJobResizeBand, RunResizeBandJob);
  PostWorkerJobs(kJobResizeBand, DrawingWorkerCount(), FillResizeBand, &c,
                 (int64_t)(c.jB - c.jA) * (c.iB - c.iA) * 4);
}

// ---------------------------------------------------------------- ResizeLayerImage
namespace {

int32_t Saturate32(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v; }

enum BufferMode { kModeNew, kModeSame, kModeSmaller };

}  // namespace

int ResizeLayerImage(ObjectNode* node0, ObjectNode* node1, int64_t x0c64, int64_t y0c64, int64_t x1c64,
                     int64_t y1c64, int64_t twc64, int64_t thc64, int n, int32_t method) {
  LayerImage* src = LayerOf(node0);
  ObjectNode* targetNode = n > 0 ? node1 : node0;
  LayerImage* t = LayerOf(targetNode);
  // A layer without pixels has nothing to resize.
  if (!src || !t || !src->ownedBuffer || !src->pixels || src->bufferWidth < 1 || src->bufferHeight < 1) return 0;
  int32_t x0c = Saturate32(x0c64), y0c = Saturate32(y0c64), x1c = Saturate32(x1c64), y1c = Saturate32(y1c64);
  int32_t twc = Saturate32(twc64), thc = Saturate32(thc64);
  int32_t tw = twc / 100, th = thc / 100;
  if (tw < 1 || th < 1) return 0;
  MarkObjectDirty(targetNode);

  // A target that shares layer 0's record would be written while it is
  // read: it gets a new buffer. So does a blank target without pixels.
  BufferMode mode = kModeNew;
  if (n > 0 && t != src && t->ownedBuffer) {
    if (tw == t->bufferWidth && th == t->bufferHeight)
      mode = kModeSame;
    else if (t->bufferReuse == 1 && tw < t->bufferWidth && th < t->bufferHeight)
      mode = kModeSmaller;
  }
  uint32_t* result = mode == kModeNew ? AllocPixelBuffer(nullptr, tw, th, nullptr) : t->ownedBuffer;
  if (!result) return -1;

  const int32_t W = src->bufferWidth, H = src->bufferHeight;
  const uint32_t* owned = src->ownedBuffer;
  int status = 0;
  switch (method) {
    case kResizeNearest:
      // Method 10 scales what layer 0 shows; the others scale its image.
      StretchImageThreaded(result, DrawnPixels(src), x0c / 100, y0c / 100, x1c / 100, y1c / 100, 0, 0, W, H, tw,
                           th);
      break;
    case kResizeSmooth:
      if (g_CpuFeatures.sse && g_UserSettings.sseAllowed)
        StretchImageThreadedB(result, owned, x0c, y0c, x1c, y1c, 0, 0, W, H, twc, thc);
      else
        StretchImageB(result, owned, x0c, y0c, x1c, y1c, 0, 0, W, H, twc, thc);
      break;
    case kResizeBicubic:
      ResizeBicubic(result, owned, x0c / 100, y0c / 100, x1c / 100, y1c / 100, W, H, tw, th);
      break;
    case kResizeBilinearAverage:
      ResizeInterpolateThreaded(result, owned, x0c, y0c, x1c, y1c, W, H, twc, thc);
      break;
    case kResizeLanczos:
      status = ResampleLanczos(result, owned, x0c / 100, y0c / 100, x1c / 100, y1c / 100, W, H, tw, th);
      break;
    default:
      // No kernel: a defined, transparent result rather than old bytes.
      std::memset(result, 0, (size_t)tw * (size_t)th * 4u);
      break;
  }
  if (status != 0) {
    if (mode == kModeNew) std::free(result);
    return -1;
  }
  t->hasTransparency = src->hasTransparency;
  if (mode == kModeNew) {
    InstallImageBuffer(t, result, tw, th);
    MarkObjectDirty(targetNode);
    return 0;
  }
  // The filtered copy holds the old pixels: the compositor rebuilds it.
  FreeFilteredCopy(t);
  if (mode == kModeSmaller) {
    t->width = t->bufferWidth = tw;
    t->height = t->bufferHeight = th;
    MarkObjectDirty(targetNode);
  }
  return 0;
}
