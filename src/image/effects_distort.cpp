// The effects that move pixels by a formula: the waves (each row shifted by
// a sine of its number, each column by a cosine of its) and the swirl (each
// pixel turned about the area's centre by an angle that shrinks with its
// distance, the distances kept between calls of the same area size).
#include <cmath>
#include <cstdlib>
#include "image/effects_spatial.h"

SwirlDistanceCache g_SwirlCache = {nullptr, 0, 0, 0};

namespace {

// One degree in radians, in single precision as the waves have always used
// it; the products with it are formed in extended precision.
const float kWaveDegree = 0.017453292f;
const double kSwirlDegree = 0.017453292519444445;

// Truncation toward zero of a wave offset, bounded first so that an absurd
// amplitude cannot overflow the conversion (the offset is clamped anyway).
int64_t TruncOffset(long double v) {
  if (!(v < 1e12L)) return v > 0 ? (int64_t)1e12 : 0;  // also catches NaN
  if (v < -1e12L) return -(int64_t)1e12;
  return (int64_t)v;
}

}  // namespace

int EffectWave(const EffectArgs& a) {
  if (a.w < 1 || a.h < 1) return 0;
  int32_t along = (a.waveMode == 1 || a.waveMode == 3) ? a.p : 0;   // rows shift sideways
  int32_t across = (a.waveMode == 2 || a.waveMode == 3) ? a.p : 0;  // columns shift up and down
  int64_t* dy = (int64_t*)AllocEffectTemp((uint64_t)a.w * sizeof(int64_t));
  if (!dy) return -1;
  for (int32_t i = 0; i < a.w; ++i)
    dy[i] = TruncOffset(std::cos((long double)((int64_t)a.x0 + i + a.q) * (long double)kWaveDegree) *
                        (long double)across);
  // A column clamped on the right takes x1 - 1 (the area's own column when
  // it is one pixel wide); columns are taken inside the area like the rows.
  const int64_t rightClamp = a.x1 - 1 >= a.x0 ? a.x1 - 1 : a.x0;
  for (int32_t y = a.y0; y <= a.y1; ++y) {
    int64_t dx =
        TruncOffset(std::sin((long double)((int64_t)y + a.q) * (long double)kWaveDegree) * (long double)along);
    uint32_t* dst = a.result + (size_t)(y - a.y0) * a.w;
    for (int32_t i = 0; i < a.w; ++i) {
      int64_t sx = (int64_t)a.x0 + i + dx;
      if (sx < a.x0) sx = a.x0;
      if (sx > a.x1) sx = rightClamp;
      int64_t sy = (int64_t)y + dy[i];
      if (sy < a.y0) sy = a.y0;
      if (sy > a.y1) sy = a.y1;
      dst[i] = a.source[(size_t)sy * a.W + (size_t)sx];
    }
  }
  std::free(dy);
  return 0;
}

namespace {

// Makes the cache hold the distance map of a w x h area: kept when it has
// that size, else rebuilt. -1 (after the report) when memory runs out; the
// old map then stays as it was.
int PrepareDistanceMap(int32_t w, int32_t h) {
  if (g_SwirlCache.map && g_SwirlCache.w == w && g_SwirlCache.h == h) return 0;
  uint16_t* map = (uint16_t*)AllocEffectTemp((uint64_t)w * h * sizeof(uint16_t));
  if (!map) return -1;
  int32_t cx = w / 2, cy = h / 2;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      double d = std::hypot((double)std::abs(x - cx), (double)std::abs(y - cy));
      map[(size_t)y * w + x] = d < 65535.0 ? (uint16_t)d : (uint16_t)65535;
    }
  std::free(g_SwirlCache.map);
  g_SwirlCache.map = map;
  g_SwirlCache.w = w;
  g_SwirlCache.h = h;
  ++g_SwirlCache.builds;
  return 0;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

int EffectSwirl(const EffectArgs& a) {
  if (a.w < 1 || a.h < 1) return 0;
  const int32_t w = a.w, h = a.h, cx = w / 2, cy = h / 2;
  const int32_t n = (int32_t)((std::hypot((double)w, (double)h) + 1.0) * 0.5 + 1.0);
  int32_t* cosT = (int32_t*)AllocEffectTemp((uint64_t)n * 2 * sizeof(int32_t));
  if (!cosT) return -1;
  int32_t* sinT = cosT + n;
  // The angle falls from p / 10 degrees at the centre towards 0 at the rim.
  const double start = a.p / 10.0, step = -(double)a.p / (n * 10.0);
  for (int32_t i = 0; i < n; ++i) {
    double theta = start + i * step;
    cosT[i] = (int32_t)(std::cos(theta * kSwirlDegree) * 256.0);
    sinT[i] = (int32_t)(std::sin(theta * kSwirlDegree) * 256.0);
  }
  if (PrepareDistanceMap(w, h) != 0) {
    std::free(cosT);
    return -1;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint16_t* dist = g_SwirlCache.map + (size_t)y * w;
    uint32_t* dst = a.result + (size_t)y * w;
    const int32_t ry = y - cy;
    for (int32_t x = 0; x < w; ++x) {
      int32_t d = dist[x] < n ? dist[x] : n - 1;
      const int32_t rx = x - cx;
      int32_t sx = Clamp(((rx * cosT[d] - ry * sinT[d]) >> 8) + cx, 0, w - 1);
      int32_t sy = Clamp(((rx * sinT[d] + ry * cosT[d]) >> 8) + cy, 0, h - 1);
      dst[x] = a.source[(size_t)(a.y0 + sy) * a.W + a.x0 + sx];
    }
  }
  std::free(cosT);
  return 0;
}
