// The temporary allocations of the neighbourhood effects, the scatter
// (2 x 2 blocks whose colours are permuted at random, pass after pass) and
// the mosaic (cells of a grid through the image's centre, each painted in
// its mean colour). The blurs live in effects_blur.cpp, the waves and the
// swirl in effects_distort.cpp.
#include "image/effects_spatial.h"
#include <cstdlib>
#include "core/error_report.h"

static void* SystemAlloc(size_t bytes) { return std::malloc(bytes); }

EffectAllocFn g_EffectTempAlloc = SystemAlloc;

void* AllocEffectTemp(uint64_t bytes) {
  void* p = nullptr;
  if (bytes > 0 && bytes <= (uint64_t)SIZE_MAX && g_EffectTempAlloc) p = g_EffectTempAlloc((size_t)bytes);
  if (!p) ReportErrorF(104030, 1, "");
  return p;
}

namespace {

// For each entry: the block pixel (0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right) whose colour moves to pixel 0, 1, 2 and 3.
const uint8_t kScatterPermutations[24][4] = {
    {3, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}, {1, 3, 2, 0}, {2, 1, 3, 0}, {1, 2, 3, 0},
    {3, 2, 0, 1}, {2, 3, 0, 1}, {3, 0, 2, 1}, {0, 3, 2, 1}, {2, 0, 3, 1}, {0, 2, 3, 1},
    {3, 1, 0, 2}, {1, 3, 0, 2}, {3, 0, 1, 2}, {0, 3, 1, 2}, {1, 0, 3, 2}, {0, 1, 3, 2},
    {2, 1, 0, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {0, 1, 2, 3},
};

// Permutes the colours of the block whose top-left pixel is `tl` in an image
// of row length `stride`; every pixel keeps its own alpha.
void ScatterBlock(uint32_t* tl, int32_t stride) {
  uint32_t* px[4] = {tl, tl + 1, tl + stride, tl + stride + 1};
  const uint8_t* from = kScatterPermutations[std::rand() % 24];
  uint32_t old[4] = {*px[0], *px[1], *px[2], *px[3]};
  for (int n = 0; n < 4; ++n) *px[n] = (old[n] & 0xFF000000u) | (old[from[n]] & 0x00FFFFFFu);
}

}  // namespace

int EffectScatter(const EffectArgs& a) {
  if (a.w < 1 || a.h < 1) return 0;
  for (int32_t j = 0; j < a.h; ++j)
    for (int32_t i = 0; i < a.w; ++i) a.result[(size_t)j * a.w + i] = a.source[(size_t)(a.y0 + j) * a.W + a.x0 + i];
  // Block (x, y) of the area is at (x - x0, y - y0) in the result.
  auto at = [&](int32_t x, int32_t y) { return a.result + (size_t)(y - a.y0) * a.w + (x - a.x0); };
  int32_t passes = a.p / 2;
  for (int32_t k = 0; k < passes; ++k) {
    if (a.y0 + k >= a.y1) break;  // no block row is left for this pass or any later one
    // Blocks per row of the forward sweep; the backward sweep uses as many.
    int32_t span = a.x1 - a.x0 - k;
    int32_t perRow = span > 0 ? (span + 1) / 2 : 0;
    for (int32_t y = a.y0 + k; y < a.y1; y += 2)
      for (int32_t x = a.x0 + k; x < a.x1; x += 2) ScatterBlock(at(x, y), a.w);
    for (int32_t y = a.y1 - 1; y >= a.y0 + k; y -= 2) {
      int32_t x = a.x1 - 1 - k;
      for (int32_t n = 0; n < perRow; ++n, x -= 2) ScatterBlock(at(x, y), a.w);
    }
  }
  return 0;
}

int EffectMosaic(const EffectArgs& a) {
  if (a.w < 1 || a.h < 1) return 0;
  int32_t s = a.p > 0 ? a.p : 1;
  // The grid line nearest above the area's start in the lattice through the
  // image's centre; the first band (x0 .. gx - 1) may be narrower than s.
  auto firstLine = [s](int32_t lo, int32_t hi) {
    int64_t c = (hi + 1) / 2;
    int64_t k = (c - lo) / s;
    if ((c - lo) % s < 0) --k;  // floor division when the centre lies before the area
    return c - k * s;
  };
  int64_t gx = firstLine(a.x0, a.x1), gy = firstLine(a.y0, a.y1);
  int64_t top = a.y0;
  while (top <= a.y1) {
    int64_t bottom = (top < gy ? gy : top + s) - 1;
    if (bottom > a.y1) bottom = a.y1;
    int64_t left = a.x0;
    while (left <= a.x1) {
      int64_t right = (left < gx ? gx : left + s) - 1;
      if (right > a.x1) right = a.x1;
      uint64_t sum[3] = {0, 0, 0};
      for (int64_t y = top; y <= bottom; ++y) {
        const uint32_t* row = a.source + (size_t)y * a.W;
        for (int64_t x = left; x <= right; ++x) {
          uint32_t p = row[x];
          sum[0] += p & 0xFF;
          sum[1] += (p >> 8) & 0xFF;
          sum[2] += (p >> 16) & 0xFF;
        }
      }
      uint64_t count = (uint64_t)(bottom - top + 1) * (uint64_t)(right - left + 1);
      uint32_t colour = (uint32_t)(sum[0] / count) | (uint32_t)(sum[1] / count) << 8 |
                        (uint32_t)(sum[2] / count) << 16;
      for (int64_t y = top; y <= bottom; ++y) {
        const uint32_t* row = a.source + (size_t)y * a.W;
        uint32_t* dst = a.result + (size_t)(y - a.y0) * a.w;
        for (int64_t x = left; x <= right; ++x) dst[x - a.x0] = (row[x] & 0xFF000000u) | colour;
      }
      left = right + 1;
    }
    top = bottom + 1;
  }
  return 0;
}
