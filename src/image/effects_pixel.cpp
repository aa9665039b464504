// Per-pixel image effects. Pixels are 0xAARRGGBB words: blue is the low
// byte. The area effects read the source only and write every pixel of
// their w x h result; the in-place group changes the area of a W x H image.
#include "image/effects_pixel.h"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "scene/layer_image.h"
#include "scene/blend_tables.h"
#include "scene/colour_filters.h"

namespace {

inline const uint32_t* SourceRow(const EffectArgs& a, int32_t y) { return a.source + (size_t)y * (size_t)a.W; }
inline uint32_t* ResultRow(const EffectArgs& a, int32_t j) { return a.result + (size_t)j * (size_t)a.w; }

// Applies f to B, G and R of every area pixel, keeping alpha.
template <class F>
void MapChannels(const EffectArgs& a, F f) {
  for (int32_t j = 0; j < a.h; ++j) {
    const uint32_t* s = SourceRow(a, a.y0 + j) + a.x0;
    uint32_t* d = ResultRow(a, j);
    for (int32_t i = 0; i < a.w; ++i) {
      uint32_t v = s[i];
      d[i] = (v & 0xFF000000u) | ((uint32_t)f((v >> 16) & 0xFF) << 16) | ((uint32_t)f((v >> 8) & 0xFF) << 8) |
             (uint32_t)f(v & 0xFF);
    }
  }
}

// The image the in-place group changes: the result after a whole copy of
// the source, or the source itself.
uint32_t* TargetImage(const InPlaceArgs& a) {
  if (!a.result) return a.image;
  std::memcpy(a.result, a.image, (size_t)a.W * 4u * (size_t)a.H);
  return a.result;
}

// A run of columns (or rows) first..last, inclusive, cut to an image side
// of `size` pixels; empty when first > last. Every loop of the in-place
// group walks one of these: its ends come from the area or straight from
// script values (the ramp's columns), and no end may lie outside the row
// or the image, whatever those values are.
struct Run {
  int64_t first, last;
};
Run Within(int64_t first, int64_t last, int64_t size) {
  return Run{first > 0 ? first : 0, last < size - 1 ? last : size - 1};
}
// Everything from `first` to the end of the row, and everything before
// `end`.
constexpr int64_t kRowEnd = INT64_MAX;
Run From(int64_t first, int64_t size) { return Within(first, kRowEnd, size); }
Run Before(int64_t end, int64_t size) { return Within(0, end - 1, size); }

void ClearAlpha(uint32_t* row, Run columns) {
  for (int64_t c = columns.first; c <= columns.last; ++c) row[c] &= 0x00FFFFFFu;
}

bool WholeImage(const InPlaceArgs& a) { return a.x0 == 0 && a.y0 == 0 && a.x1 == a.W - 1 && a.y1 == a.H - 1; }

void SetFlag(const InPlaceArgs& a, uint8_t flag) {
  if (a.receiver) a.receiver->hasTransparency = flag;
}

inline uint32_t ScaleAlpha(uint32_t v, int64_t factor) {
  uint32_t alpha = (uint32_t)((int64_t)(v >> 24) * factor / 255);
  return (v & 0x00FFFFFFu) | (alpha << 24);
}

}  // namespace

int EffectBrightness(const EffectArgs& a) {
  int64_t shift = (int64_t)a.p - 128;
  if (shift >= 0) {
    // The upper half only needs the top limit: the clamp table gives it.
    const uint8_t* clamp = g_BlendLookupTables.clampTable;
    MapChannels(a, [&](uint32_t c) -> uint32_t {
      int64_t i = (int64_t)c + shift;
      return clamp[i > 510 ? 510 : i];
    });
  } else {
    MapChannels(a, [&](uint32_t c) -> uint32_t {
      int64_t v = (int64_t)c + shift;
      return v < 0 ? 0u : (uint32_t)v;
    });
  }
  return 0;
}

void CopyImageRect(uint32_t* result, const uint32_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                   int32_t W, int32_t H, int32_t w, int32_t h) {
  (void)x1;
  (void)H;
  for (int32_t j = 0; j < h; ++j)
    std::memcpy(result + (size_t)j * (size_t)w, source + (size_t)(y0 + j) * (size_t)W + x0, (size_t)w * 4u);
}

int EffectCopy(const EffectArgs& a) {
  CopyImageRect(a.result, a.source, a.x0, a.y0, a.x1, a.y1, a.W, a.H, a.w, a.h);
  return 0;
}

int EffectMirror(const EffectArgs& a) {
  // The area as it appears in the image mirrored across its full width.
  for (int32_t j = 0; j < a.h; ++j) {
    const uint32_t* s = SourceRow(a, a.y0 + j);
    uint32_t* d = ResultRow(a, j);
    for (int32_t i = 0; i < a.w; ++i) d[i] = s[a.W - 1 - (a.x0 + i)];
  }
  return 0;
}

int EffectFlip(const EffectArgs& a) {
  for (int32_t j = 0; j < a.h; ++j)
    std::memcpy(ResultRow(a, j), SourceRow(a, a.y1 - j) + a.x0, (size_t)a.w * 4u);
  return 0;
}

// The colour filters take the area's first pixel as their source origin
// and the image width as row length, so the area lands at the result's own
// origin: the filters keep column positions, which would leave the result's
// first x0 columns unwritten and shift the rest.
int EffectColourBalance(const EffectArgs& a) {
  ApplyColourBalance(a.result, SourceRow(a, a.y0) + a.x0, 0, 0, a.w - 1, a.h - 1, a.W, a.h, a.w, a.h, a.p);
  return 0;
}

int EffectSaturation(const EffectArgs& a) {
  ApplySaturation(a.result, SourceRow(a, a.y0) + a.x0, 0, 0, a.w - 1, a.h - 1, a.W, a.h, a.w, a.h, a.p);
  return 0;
}

int EffectNegative(const EffectArgs& a) {
  MapChannels(a, [](uint32_t c) -> uint32_t { return 255u - c; });
  return 0;
}

int EffectSepia(const EffectArgs& a) {
  for (int32_t j = 0; j < a.h; ++j) {
    const uint32_t* s = SourceRow(a, a.y0 + j) + a.x0;
    uint32_t* d = ResultRow(a, j);
    for (int32_t i = 0; i < a.w; ++i) {
      uint32_t v = s[i];
      int64_t y = (306 * (int64_t)((v >> 16) & 0xFF) + 601 * (int64_t)((v >> 8) & 0xFF) + 117 * (int64_t)(v & 0xFF)) *
                  1024;
      int64_t r = (y + 18748416) >> 20, g = (y - 287585) >> 20, b = (y - 46347025) >> 20;
      if (r > 255) r = 255;
      if (g < 0) g = 0;
      if (b < 0) b = 0;
      d[i] = (v & 0xFF000000u) | ((uint32_t)r << 16) | ((uint32_t)g << 8) | (uint32_t)b;
    }
  }
  return 0;
}

int EffectThreshold(const InPlaceArgs& a) {
  uint32_t* image = TargetImage(a);
  int64_t limit = 3 * (int64_t)a.p;
  const Run rows = Within(a.y0, a.y1, a.H), columns = Within(a.x0, a.x1, a.W);
  for (int64_t y = rows.first; y <= rows.last; ++y) {
    uint32_t* row = image + (size_t)y * (size_t)a.W;
    for (int64_t x = columns.first; x <= columns.last; ++x) {
      uint32_t v = row[x];
      int64_t sum = (int64_t)((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF);
      row[x] = (v & 0xFF000000u) | (sum >= limit ? 0x00FFFFFFu : 0u);
    }
  }
  return 0;
}

int EffectFill(const InPlaceArgs& a) {
  uint32_t* image = TargetImage(a);
  uint32_t p = (uint32_t)a.p;
  uint32_t keep = 0, put = 0;
  switch (a.subMode) {
    case 1:
      keep = 0, put = (p & 0x00FFFFFFu) | 0xFF000000u;
      break;
    case 2:
      keep = 0x00FFFFFFu, put = (p & 0xFFu) << 24;
      SetFlag(a, (p & 0xFFu) == 255 && WholeImage(a) ? 0 : 1);
      break;
    case 3:
      keep = 0, put = p;
      SetFlag(a, (p >> 24) == 255 && WholeImage(a) ? 0 : 1);
      break;
    default:
      return 0;
  }
  const Run rows = Within(a.y0, a.y1, a.H), columns = Within(a.x0, a.x1, a.W);
  for (int64_t y = rows.first; y <= rows.last; ++y) {
    uint32_t* row = image + (size_t)y * (size_t)a.W;
    for (int64_t x = columns.first; x <= columns.last; ++x) row[x] = (row[x] & keep) | put;
  }
  return 0;
}

int EffectAlphaRamp(const InPlaceArgs& a) {
  uint32_t* image = TargetImage(a);
  SetFlag(a, 1);
  // The ramp spans the image's full width; the area gives its rows only.
  // The two columns are any script values: arithmetic on them is 64-bit and
  // every run of columns is cut to the row.
  const int64_t width = a.W, first = a.p, second = a.q;
  const Run rows = Within(a.y0, a.y1, a.H);
  for (int64_t y = rows.first; y <= rows.last; ++y) {
    uint32_t* row = image + (size_t)y * (size_t)a.W;
    if (first < second) {
      // Fading out to the right; columns left of the first stay.
      if (first > width - 1) continue;
      const Run ramp = Within(first, second, width);
      for (int64_t c = ramp.first; c <= ramp.last; ++c) {
        int64_t f = (255 * c - 255 * first) / (second - first);
        row[c] = ScaleAlpha(row[c], 255 - (f & 255));
      }
      ClearAlpha(row, From(second + 1, width));
    } else if (first > second) {
      // Fading in from the left; columns right of the first stay.
      const int64_t lo = second, hi = first;
      if (hi < 0) continue;
      ClearAlpha(row, Before(lo, width));
      const Run ramp = Within(lo, hi, width);
      for (int64_t c = ramp.first; c <= ramp.last; ++c) {
        int64_t f = (255 * c - 255 * lo) / (hi - lo);
        row[c] = ScaleAlpha(row[c], f & 255);
      }
    } else {
      // A step: everything right of the column loses its alpha.
      if (first > width - 1) continue;
      ClearAlpha(row, From(second + 1, width));
    }
  }
  return 0;
}
