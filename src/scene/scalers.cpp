#include "scene/scalers.h"
#include <cstring>
#include "scene/span_kernels.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

ScalerTables g_StretchImageTables;
ScalerTables g_SharedScalerTables;

uint8_t SharpenFraction(uint8_t f) {
  // (f - 128) * 1.25 + 128 = (5f - 128) / 4, truncated toward zero.
  int32_t d = (5 * (int32_t)f - 128) / 4;
  return (uint8_t)(d < 0 ? 0 : d > 255 ? 255 : d);
}

static const uint8_t* SharpenTable() {
  static uint8_t table[256];
  static bool built = false;
  if (!built) {
    for (int i = 0; i < 256; ++i) table[i] = SharpenFraction((uint8_t)i);
    built = true;
  }
  return table;
}

// One axis of the interpolating scalers: start and end of the source span
// and the destination size, all in 1/100 pixel.
static void FillAxisB(int32_t* table, int32_t count, int32_t start, int32_t end, int32_t size100,
                      const uint8_t* sharpen) {
  int64_t frac0 = (int64_t)(start % 100) * 256 / 100;
  int64_t span = (int64_t)end - start;
  int64_t divisor = size100 == 100 ? 100 : (int64_t)size100 - 100;
  // Shrinking spreads the fractional origin over the span; growing adds it.
  bool shrinking = size100 < span;
  int64_t a = shrinking ? frac0 : 0, b = shrinking ? 0 : frac0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t p = (int32_t)(span * ((int64_t)i * 256 + a) / divisor + b);
    table[i] = (int32_t)((uint32_t)p & ~0xFFu) | sharpen[p & 0xFF];
  }
}

// The destination entries whose source pixel lies inside 0..size - 1: they
// start after the last one below 0 and end at the first one at or beyond
// the size.
static void ValidRange(const int32_t* table, int32_t count, int32_t shift, int32_t origin, int32_t size,
                       int32_t* begin, int32_t* end) {
  int32_t b = 0;
  for (int32_t i = 0; i < count; ++i)
    if ((int64_t)origin + (table[i] >> shift) < 0) b = i + 1;
  int32_t e = b;
  while (e < count && (int64_t)origin + (table[e] >> shift) < size) ++e;
  *begin = b;
  *end = e;
}

bool PrepareStretchB(ScalerTables* t, uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right,
                     int32_t bottom, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100, int32_t dstHeight100,
                     StretchGeometry* g) {
  int32_t dw = dstWidth100 / 100, dh = dstHeight100 / 100;
  if (dw <= 0 || dh <= 0 || dw > kScalerTableSize || dh > kScalerTableSize || !dst) return false;
  const uint8_t* sharpen = SharpenTable();
  FillAxisB(t->columns, dw, left, right, dstWidth100, sharpen);
  FillAxisB(t->rows, dh, top, bottom, dstHeight100, sharpen);
  *g = StretchGeometry{dst, src, srcWidth, dw, dh, left / 100, top / 100, 0, 0, 0, 0, t->columns, t->rows};
  if (src && srcWidth > 0 && srcHeight > 0) {
    ValidRange(t->columns, dw, 8, g->originX, srcWidth, &g->colBegin, &g->colEnd);
    ValidRange(t->rows, dh, 8, g->originY, srcHeight, &g->rowBegin, &g->rowEnd);
  }
  return true;
}

bool PrepareStretchNearest(ScalerTables* t, uint32_t* dst, const uint32_t* src, int32_t left, int32_t top,
                           int32_t right, int32_t bottom, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                           int32_t dstHeight, StretchGeometry* g) {
  if (dstWidth <= 0 || dstHeight <= 0 || dstWidth > kScalerTableSize || dstHeight > kScalerTableSize || !dst)
    return false;
  // 16.16 steps; the tables hold whole-pixel offsets.
  int64_t stepX = (((int64_t)right - left + 1) << 16) / dstWidth;
  int64_t stepY = (((int64_t)bottom - top + 1) << 16) / dstHeight;
  for (int32_t i = 0; i < dstWidth; ++i) t->columns[i] = (int32_t)((i * stepX) >> 16);
  for (int32_t j = 0; j < dstHeight; ++j) t->rows[j] = (int32_t)((j * stepY) >> 16);
  *g = StretchGeometry{dst, src, srcWidth, dstWidth, dstHeight, left, top, 0, 0, 0, 0, t->columns, t->rows};
  if (src && srcWidth > 0 && srcHeight > 0) {
    ValidRange(t->columns, dstWidth, 0, left, srcWidth, &g->colBegin, &g->colEnd);
    ValidRange(t->rows, dstHeight, 0, top, srcHeight, &g->rowBegin, &g->rowEnd);
  }
  return true;
}

// (a·(256 - f) + b·f) >> 8 per channel, two channels per 32-bit lane pair:
// each 16-bit lane holds at most 255·256, so nothing carries over.
static inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t g = 256 - f;
  uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

// Zeroes what lies outside the valid rows and columns; true when the row
// has valid columns to draw.
static inline bool ClearOutside(const StretchGeometry& g, int32_t y, uint32_t* d) {
  if (y < g.rowBegin || y >= g.rowEnd || g.colBegin >= g.colEnd) {
    std::memset(d, 0, (size_t)g.dstWidth * 4);
    return false;
  }
  if (g.colBegin > 0) std::memset(d, 0, (size_t)g.colBegin * 4);
  if (g.colEnd < g.dstWidth) std::memset(d + g.colEnd, 0, (size_t)(g.dstWidth - g.colEnd) * 4);
  return true;
}

static void RowPlain(const StretchGeometry& g, uint32_t* d, const uint32_t* s0, const uint32_t* s1, uint32_t fy) {
  for (int32_t x = g.colBegin; x < g.colEnd; ++x) {
    int32_t cx = g.columns[x];
    int32_t o = cx >> 8;
    uint32_t fx = (uint32_t)cx & 0xFF;
    d[x] = Mix(Mix(s0[o], s0[o + 1], fx), Mix(s1[o], s1[o + 1], fx), fy);
  }
}

#if defined(__SSE2__)
// The same sums in 16-bit lanes: each product and each sum of two stays
// below 65536, so the lanes hold the exact values and the shifts truncate as
// the plain code does. One source pair [left, right] weighted by the
// column's fraction:
static inline __m128i PairSse2(const uint32_t* row, int32_t cx, __m128i zero) {
  short fx = (short)(cx & 0xFF), gx = (short)(256 - fx);
  __m128i w = _mm_set_epi16(fx, fx, fx, fx, gx, gx, gx, gx);
  return _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(row + (cx >> 8))), zero), w);
}

static void RowSse2(const StretchGeometry& g, uint32_t* d, const uint32_t* s0, const uint32_t* s1, uint32_t fy) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i gy = _mm_set1_epi16((short)(256 - fy)), wy = _mm_set1_epi16((short)fy);
  int32_t x = g.colBegin;
  // Two destination pixels at a time: the weighted [left, right] pairs of
  // both pixels are summed into [top a, top b] and [bottom a, bottom b].
  for (; x + 1 < g.colEnd; x += 2) {
    int32_t ca = g.columns[x], cb = g.columns[x + 1];
    __m128i ta = PairSse2(s0, ca, zero), tb = PairSse2(s0, cb, zero);
    __m128i ba = PairSse2(s1, ca, zero), bb = PairSse2(s1, cb, zero);
    __m128i top = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(ta, tb), _mm_unpackhi_epi64(ta, tb)), 8);
    __m128i bot = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(ba, bb), _mm_unpackhi_epi64(ba, bb)), 8);
    __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, gy), _mm_mullo_epi16(bot, wy)), 8);
    _mm_storel_epi64((__m128i*)(d + x), _mm_packus_epi16(v, v));
  }
  if (x < g.colEnd) {
    int32_t cx = g.columns[x];
    uint32_t fx = (uint32_t)cx & 0xFF;
    int32_t o = cx >> 8;
    d[x] = Mix(Mix(s0[o], s0[o + 1], fx), Mix(s1[o], s1[o + 1], fx), fy);
  }
}
#endif

void RunStretchRowsB(const StretchGeometry& g, int32_t first, int32_t end) {
  if (first < 0) first = 0;
  if (end > g.dstHeight) end = g.dstHeight;
  void (*row)(const StretchGeometry&, uint32_t*, const uint32_t*, const uint32_t*, uint32_t) = RowPlain;
#if defined(__SSE2__)
  if (g_CpuFeatures.sse2) row = RowSse2;
#endif
  for (int32_t y = first; y < end; ++y) {
    uint32_t* d = g.dst + (size_t)y * g.dstWidth;
    if (!ClearOutside(g, y, d)) continue;
    int32_t ry = g.rows[y];
    int64_t rowStart = ((int64_t)g.originY + (ry >> 8)) * g.srcWidth + g.originX;
    const uint32_t* s0 = g.src + rowStart;
    row(g, d, s0, s0 + g.srcWidth, (uint32_t)ry & 0xFF);
  }
}

void RunStretchRows(const StretchGeometry& g, int32_t first, int32_t end) {
  if (first < 0) first = 0;
  if (end > g.dstHeight) end = g.dstHeight;
  for (int32_t y = first; y < end; ++y) {
    uint32_t* d = g.dst + (size_t)y * g.dstWidth;
    if (!ClearOutside(g, y, d)) continue;
    const uint32_t* s = g.src + ((int64_t)g.originY + g.rows[y]) * g.srcWidth + g.originX;
    for (int32_t x = g.colBegin; x < g.colEnd; ++x) d[x] = s[g.columns[x]];
  }
}

void StretchImage(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  int32_t, int32_t, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100, int32_t dstHeight100) {
  StretchGeometry g;
  if (PrepareStretchB(&g_StretchImageTables, dst, src, left, top, right, bottom, srcWidth, srcHeight, dstWidth100,
                      dstHeight100, &g))
    RunStretchRowsB(g, 0, g.dstHeight);
}

void StretchImageB(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t, int32_t, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100,
                   int32_t dstHeight100) {
  StretchGeometry g;
  if (PrepareStretchB(&g_SharedScalerTables, dst, src, left, top, right, bottom, srcWidth, srcHeight, dstWidth100,
                      dstHeight100, &g))
    RunStretchRowsB(g, 0, g.dstHeight);
}
