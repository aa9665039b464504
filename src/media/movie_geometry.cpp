#include "media/movie_geometry.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include "core/engine_globals.h"
#include "core/file_system.h"
#include "core/sjis.h"

namespace {

// A script may store any 64-bit value in a rectangle; the window calls take
// int32, so every value is brought into that range first and every result
// saturates to it: the extremes give the nearest window the system can
// make, never an undefined sum or product.
int32_t SaturateInt32(int64_t v) {
  if (v < INT32_MIN) return INT32_MIN;
  if (v > INT32_MAX) return INT32_MAX;
  return (int32_t)v;
}

int32_t SaturateInt32(double v) {
  if (!(v >= (double)INT32_MIN)) return INT32_MIN;  // NaN as well
  if (v > (double)INT32_MAX) return INT32_MAX;
  return (int32_t)v;
}

// origin + v, both within int32, in 64 bits.
int32_t Shifted(int32_t origin, int64_t v) { return SaturateInt32((int64_t)origin + SaturateInt32(v)); }

// v × present / logical in 64 bits (int32 × int32 cannot overflow it);
// unscaled for a zero logical side.
int32_t Scaled(int64_t v, int32_t present, int32_t logical) {
  int64_t s = SaturateInt32(v);
  return SaturateInt32(logical != 0 ? s * present / logical : s);
}

}  // namespace

MovieWindowRect MapMovieRectForGraph(const MoviePresentArea& a, int64_t x, int64_t y, int64_t w, int64_t h) {
  double fx = a.logicalWidth != 0 ? (double)a.width / a.logicalWidth : 1.0;
  double fy = a.logicalHeight != 0 ? (double)a.height / a.logicalHeight : 1.0;
  MovieWindowRect r;
  r.x = SaturateInt32(a.originX + (double)SaturateInt32(x) * fx);
  r.y = SaturateInt32(a.originY + (double)SaturateInt32(y) * fy);
  r.width = Scaled(w, a.width, a.logicalWidth);
  r.height = Scaled(h, a.height, a.logicalHeight);
  return r;
}

MovieWindowRect MapMovieRectForMci(const MoviePresentArea& a, int64_t x, int64_t y, int64_t w, int64_t h) {
  MovieWindowRect r;
  r.x = Shifted(a.originX, x);
  r.y = Shifted(a.originY, y);
  r.width = Scaled(w, a.width, a.logicalWidth);
  r.height = Scaled(h, a.height, a.logicalHeight);
  return r;
}

MoviePresentArea FullScreenMovieArea(int32_t screenW, int32_t screenH, int32_t logicalW, int32_t logicalH) {
  MoviePresentArea a = {0, 0, screenW, screenH, logicalW, logicalH};
  if (logicalW <= 0 || logicalH <= 0) return a;
  int64_t fitH = (int64_t)screenW * logicalH / logicalW;
  if (fitH < screenH) {
    a.width = screenW;
    a.height = (int32_t)fitH;
  } else {
    a.width = (int32_t)((int64_t)screenH * logicalW / logicalH);
    a.height = screenH;
  }
  a.originX = (screenW - a.width) / 2;
  a.originY = (screenH - a.height) / 2;
  return a;
}

int32_t MovieGraphVolume(int64_t volume) {
  if (volume <= 0) return -10000;
  double db = std::floor(4000.0 * std::log10((double)volume / 256.0) + 0.5);
  if (db < -10000.0) return -10000;
  if (db > 0.0) return 0;
  return (int32_t)db;
}

int32_t MciMovieVolume(int64_t volume) {
  // Any script value: v × 1000 / 256 of the int32-saturated value, itself
  // saturated, so the number MCI reads is always defined.
  return SaturateInt32((int64_t)SaturateInt32(volume) * 1000 / 256);
}

int ProbeMpegBytes(const uint8_t* b, size_t size) {
  if (size < 5 || b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] != 0xBA) return 255;
  if ((b[4] & 0xF0) == 0x20) return 1;
  if ((b[4] & 0xC0) == 0x40) return 2;
  return 255;
}

int ProbeMpegFile(const char* name) {
  char normal[kPathMax + 1];
  NormaliseMovieName(normal, sizeof normal, name);
  char path[2 * kPathMax + 2];
  std::snprintf(path, sizeof path, "%s%s", g_ProgramFolder, normal);
  FILE* f = OpenFileForRead(path);
  if (!f) return 0;
  uint8_t head[5];
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return ProbeMpegBytes(head, n);
}

void NormaliseMovieName(char* dst, size_t size, const char* name) {
  if (size == 0) return;
  CopySjis(dst, size, name);
  size_t n = std::strlen(dst);
  for (size_t i = 0; i < n; i += SjisStep((const unsigned char*)dst, i, n))
    if (dst[i] == '/') dst[i] = '\\';
  ToLowerSjis(dst);
}
