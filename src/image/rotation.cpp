// The rotation kernels and the two layer operations around them.
#include "image/rotation.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "image/image_bands.h"
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"
#include "scene/span_kernels.h"

namespace {

// kFloorUnwritten: the truncating kernel at a quarter turn, which rounds
// down but still leaves the pixels outside the image unwritten.
enum Sampling { kFloor, kTruncate, kInterpolate, kFloorUnwritten };

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Narrows [*lo, *hi) to the x where lo ≤ a + b·x ≤ hi holds.
void Constrain(int64_t a, int64_t b, int64_t lo, int64_t hi, int64_t* xa, int64_t* xb) {
  int64_t from, to;  // inclusive
  if (b == 0) {
    if (a < lo || a > hi) *xb = *xa;
    return;
  }
  if (b > 0) {
    from = CeilDiv(lo - a, b);
    to = FloorDiv(hi - a, b);
  } else {
    from = CeilDiv(hi - a, b);
    to = FloorDiv(lo - a, b);
  }
  if (from > *xa) *xa = from;
  if (to + 1 < *xb) *xb = to + 1;
}

inline void Zero(uint32_t* d, int64_t from, int64_t to) {
  if (to > from) g_SpanKernelTable.zero((uint8_t*)(d + from), (size_t)(to - from) * 4u);
}

#if defined(__SSE2__)
// The same blend, four channels at once in 32-bit lanes: a difference times
// a fraction (at most 255 · 255) is made exactly by a 16-bit multiply-add
// against (fraction, 0), and shifted down rounding toward minus infinity as
// the plain form does.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int32_t fx, int32_t fy) {
  const __m128i zero = _mm_setzero_si128();
  auto lanes = [&](uint32_t p) { return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128((int)p), zero), zero); };
  const __m128i wx = _mm_set1_epi32(fx), wy = _mm_set1_epi32(fy);
  __m128i pa = lanes(a), pc = lanes(c);
  __m128i top = _mm_add_epi32(pa, _mm_srai_epi32(_mm_madd_epi16(_mm_sub_epi32(lanes(b), pa), wx), 8));
  __m128i bottom = _mm_add_epi32(pc, _mm_srai_epi32(_mm_madd_epi16(_mm_sub_epi32(lanes(d), pc), wx), 8));
  __m128i v = _mm_add_epi32(top, _mm_srai_epi32(_mm_madd_epi16(_mm_sub_epi32(bottom, top), wy), 8));
  __m128i words = _mm_packs_epi32(v, v);
  return (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(words, words));
}
#else
// Blends the four pixels by the fractions of 8.8 positions, per channel.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int32_t fx, int32_t fy) {
  uint32_t v = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    int32_t pa = (int32_t)(a >> sh & 255), pb = (int32_t)(b >> sh & 255);
    int32_t pc = (int32_t)(c >> sh & 255), pd = (int32_t)(d >> sh & 255);
    int32_t top = pa + (((pb - pa) * fx) >> 8);
    int32_t bottom = pc + (((pd - pc) * fx) >> 8);
    v |= (uint32_t)(top + (((bottom - top) * fy) >> 8)) << sh;
  }
  return v;
}
#endif

struct RotateCall {
  uint32_t* result;
  const uint32_t* source;
  int32_t w, h;
  int64_t xLo, xHi;
  bool quarter;
  Sampling sampling;
  int64_t S, C;
};

// Output rows first .. end - 1 of a turn that is not a half or a whole one.
void RotateRows(void* context, int32_t first, int32_t end, int32_t) {
  const RotateCall& c = *(const RotateCall*)context;
  const int32_t w = c.w, h = c.h;
  uint32_t* result = c.result;
  const uint32_t* source = c.source;
  const bool quarter = c.quarter;
  const Sampling sampling = c.sampling;
  const int64_t xLo = c.xLo, xHi = c.xHi;
  const int64_t S = c.S, C = c.C, cx = w / 2, cy = h / 2;
  const int64_t uMax = ((int64_t)w << 16) - 1, vMax = ((int64_t)h << 16) - 1;
  const int64_t absC = C < 0 ? -C : C, absS = S < 0 ? -S : S;
  for (int32_t y = first; y < end; ++y) {
    uint32_t* d = result + (size_t)y * w;
    if (quarter) {
      Zero(d, 0, xLo);
      Zero(d, xHi, w);
    }
    // Positions at x = 0 of this row; every position of the image fits 32
    // bits (|cx·65536| and each product stay below 2^29).
    int64_t u0 = cx * 65536 - C * cx - S * (y - cy);
    int64_t v0 = cy * 65536 - S * cx + C * (y - cy);
    int64_t xa = xLo, xb = xHi;
    switch (sampling) {
      case kFloor:
      case kFloorUnwritten:
        Constrain(u0, C, 0, uMax, &xa, &xb);
        Constrain(v0, S, 0, vMax, &xa, &xb);
        break;
      case kTruncate:
        Constrain(u0, C, -65535, uMax, &xa, &xb);
        Constrain(v0, S, -65535, vMax, &xa, &xb);
        break;
      case kInterpolate:
        Constrain(u0, C, 0, uMax - absC, &xa, &xb);
        Constrain(v0, S, 0, vMax - absS, &xa, &xb);
        break;
    }
    // An empty stretch sits anywhere inside the window.
    if (xa > xHi) xa = xHi;
    if (xb < xa) xb = xa;
    if (sampling == kFloor || sampling == kInterpolate) {
      Zero(d, xLo, xa);
      Zero(d, xb, xHi);
    }
    int32_t u = (int32_t)(u0 + C * xa), v = (int32_t)(v0 + S * xa);
    const int32_t c32 = (int32_t)C, s32 = (int32_t)S;
    switch (sampling) {
      case kFloor:
      case kFloorUnwritten:
        for (int64_t x = xa; x < xb; ++x, u += c32, v += s32) d[x] = source[(size_t)(v >> 16) * w + (u >> 16)];
        break;
      case kTruncate:
        for (int64_t x = xa; x < xb; ++x, u += c32, v += s32) d[x] = source[(size_t)(v / 65536) * w + (u / 65536)];
        break;
      case kInterpolate: {
        const int32_t dc = (int32_t)absC, ds = (int32_t)absS;
        for (int64_t x = xa; x < xb; ++x, u += c32, v += s32) {
          const uint32_t* r0 = source + (size_t)(v >> 16) * w;
          const uint32_t* r1 = source + (size_t)((v + ds) >> 16) * w;
          int32_t c0 = u >> 16, c1 = (u + dc) >> 16;
          d[x] = Blend(r0[c0], r0[c1], r1[c0], r1[c1], (u >> 8) & 255, (v >> 8) & 255);
        }
        break;
      }
    }
  }
}

void Rotate(uint32_t* result, const uint32_t* source, int32_t w, int32_t h, int32_t p, Sampling sampling) {
  if (!result || !source || w < 1 || h < 1) return;
  RotationSteps st = RotationStepsOf(p);
  const size_t rowBytes = (size_t)w * 4u;
  if (st.angle == 0) {
    for (int32_t y = 0; y < h; ++y)
      g_SpanKernelTable.copy((uint8_t*)(result + (size_t)y * w), (const uint8_t*)(source + (size_t)y * w), rowBytes);
    return;
  }
  if (st.angle == 180) {
    for (int32_t y = 0; y < h; ++y) {
      uint32_t* d = result + (size_t)y * w;
      const uint32_t* s = source + (size_t)(h - 1 - y) * w;
      for (int32_t x = 0; x < w; ++x) d[x] = s[w - 1 - x];
    }
    return;
  }
  // A quarter turn maps only the columns of the turned image's width.
  RotateCall c{result, source, w, h, 0, w, false, sampling, st.S, st.C};
  c.quarter = st.angle == 90 || st.angle == 270;
  if (c.quarter) {
    c.xLo = w / 2 - h / 2 > 0 ? w / 2 - h / 2 : 0;
    c.xHi = (int64_t)w / 2 + h / 2 < w ? (int64_t)w / 2 + h / 2 : w;
    // Both nearest kernels round down here; interpolation samples likewise.
    if (sampling == kInterpolate) c.sampling = kFloor;
    if (sampling == kTruncate) c.sampling = kFloorUnwritten;
  }
  // Rows are independent: they spread over the drawing workers, weighed in
  // taps (four a pixel when interpolating).
  RunImageBands(RotateRows, &c, h, (int64_t)w * h * (c.sampling == kInterpolate ? 4 : 1));
}

int RotateInto(ObjectNode* node0, ObjectNode* node1, int32_t p, int n, Sampling sampling, bool kernel) {
  LayerImage* src = LayerOf(node0);
  ObjectNode* targetNode = n > 0 ? node1 : node0;
  LayerImage* t = LayerOf(targetNode);
  // A layer without pixels has nothing to rotate.
  if (!src || !t || !DrawnPixels(src) || src->width < 1 || src->height < 1) return 0;
  const int32_t w = src->width, h = src->height;
  // Layer 1 of the same size is written in place, unless it is layer 0's
  // own record (it would be read while written) or has no buffer.
  bool inPlace = n > 0 && t != src && t->ownedBuffer && t->width == w && t->height == h;
  uint32_t* result = inPlace ? t->ownedBuffer : AllocPixelBuffer(nullptr, w, h, nullptr);
  if (!result) return -1;
  if (!inPlace) std::memset(result, 0, (size_t)w * (size_t)h * 4u);
  // The source is what layer 0 shows, its colour filters included.
  if (kernel) Rotate(result, DrawnPixels(src), w, h, p, sampling);
  if (inPlace)
    FreeFilteredCopy(t);
  else
    InstallImageBuffer(t, result, w, h);
  MarkObjectDirty(targetNode);
  t->hasTransparency = p % 180 == 0 ? src->hasTransparency : 1;
  return 0;
}

}  // namespace

RotationSteps RotationStepsOf(int32_t p) {
  int32_t a = p % 360;
  if (a < 0) a += 360;
  double theta = a * 3.1415926535 / 180.0;
  return RotationSteps{a, (int32_t)(65536.0 * std::sin(theta)), (int32_t)(65536.0 * std::cos(theta))};
}

void RotateImageMethod11(uint32_t* result, const uint32_t* source, int32_t w, int32_t h, int32_t, int32_t,
                         int32_t p) {
  Rotate(result, source, w, h, p, kFloor);
}

void RotateImageMethod12(uint32_t* result, const uint32_t* source, int32_t w, int32_t h, int32_t, int32_t,
                         int32_t p) {
  Rotate(result, source, w, h, p, kTruncate);
}

void TransformImageKernel(uint32_t* result, const uint32_t* source, int32_t w, int32_t h, int32_t, int32_t,
                          int32_t p) {
  Rotate(result, source, w, h, p, kInterpolate);
}

int RotateLayerImage(ObjectNode* node0, ObjectNode* node1, int64_t, int64_t, int64_t, int64_t, int32_t p, int n,
                     int32_t method) {
  // Other method numbers run no kernel: the new buffer stays transparent.
  bool known = method == kRotateFloor || method == kRotateTruncate;
  return RotateInto(node0, node1, p, n, method == kRotateTruncate ? kTruncate : kFloor, known);
}

int TransformLayerImage(ObjectNode* node0, ObjectNode* node1, int64_t, int64_t, int64_t, int64_t, int32_t p, int n,
                        int32_t) {
  return RotateInto(node0, node1, p, n, kInterpolate, true);
}
