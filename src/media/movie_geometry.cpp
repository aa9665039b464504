#include "media/movie_geometry.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include "core/engine_globals.h"
#include "core/file_system.h"
#include "core/sjis.h"

MovieWindowRect MapMovieRectForGraph(const MoviePresentArea& a, int64_t x, int64_t y, int64_t w, int64_t h) {
  double fx = a.logicalWidth != 0 ? (double)a.width / a.logicalWidth : 1.0;
  double fy = a.logicalHeight != 0 ? (double)a.height / a.logicalHeight : 1.0;
  MovieWindowRect r;
  r.x = (int32_t)(a.originX + (double)x * fx);
  r.y = (int32_t)(a.originY + (double)y * fy);
  r.width = (int32_t)(a.logicalWidth != 0 ? w * a.width / a.logicalWidth : w);
  r.height = (int32_t)(a.logicalHeight != 0 ? h * a.height / a.logicalHeight : h);
  return r;
}

MovieWindowRect MapMovieRectForMci(const MoviePresentArea& a, int64_t x, int64_t y, int64_t w, int64_t h) {
  MovieWindowRect r;
  r.x = (int32_t)(a.originX + x);
  r.y = (int32_t)(a.originY + y);
  r.width = (int32_t)(a.logicalWidth != 0 ? w * a.width / a.logicalWidth : w);
  r.height = (int32_t)(a.logicalHeight != 0 ? h * a.height / a.logicalHeight : h);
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

int64_t MciMovieVolume(int64_t volume) { return volume * 1000 / 256; }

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
