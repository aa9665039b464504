#include "tools/demo_art/demo_art.h"
#include <cmath>
#include "tools/common/image_writers.h"

namespace {
uint8_t Mix(int a, int b, double t) { return (uint8_t)std::lround(a + (b - a) * t); }
// A small fixed hash for the stars, so the picture is the same every build.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  return x ^ (x >> 16);
}
}  // namespace

std::vector<uint8_t> MakeDemoTitle() {
  const int w = 640, h = 480, horizon = 360;
  auto fill = [&](int y, uint8_t* row) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = row + 3 * x;
      if (y < horizon) {
        double t = (double)y / horizon;  // deep blue at the top, violet near the hills
        p[0] = Mix(10, 120, t * t);
        p[1] = Mix(16, 60, t);
        p[2] = Mix(60, 140, t);
        uint32_t s = Hash((uint32_t)(y * w + x));
        if (y < horizon - 60 && (s & 1023) == 0) p[0] = p[1] = p[2] = (uint8_t)(200 + (s >> 24) % 56);
      } else {
        p[0] = 20;
        p[1] = 24;
        p[2] = 40;
      }
      // Rolling hills along the horizon.
      double hill = horizon - 30 - 25 * std::sin(x / 70.0) - 12 * std::sin(x / 23.0 + 1.0);
      if (y >= hill && y < horizon) {
        p[0] = 24;
        p[1] = 30;
        p[2] = 52;
      }
      // The moon.
      double dx = x - 500, dy = y - 90;
      double d = std::sqrt(dx * dx + dy * dy);
      if (d < 40) {
        p[0] = 250;
        p[1] = 244;
        p[2] = 214;
      } else if (d < 70) {
        double g = (70 - d) / 30 * 0.35;
        p[0] = Mix(p[0], 250, g);
        p[1] = Mix(p[1], 244, g);
        p[2] = Mix(p[2], 214, g);
      }
    }
  };
  return MakeJpegRows(w, h, 3, fill, false, 90);
}

std::vector<uint8_t> MakeDemoSprite() {
  PngSpec s;
  s.width = s.height = 96;
  s.depth = 8;
  s.colour = 6;
  for (int y = 0; y < 96; ++y) {
    Bytes row;
    for (int x = 0; x < 96; ++x) {
      double dx = x - 47.5, dy = y - 47.5;
      double r = std::sqrt(dx * dx + dy * dy) / 47.5;
      // Five petals: the radius reached depends on the angle.
      double a = std::atan2(dy, dx);
      double edge = 0.62 + 0.3 * std::fabs(std::cos(2.5 * a));
      double alpha = r < edge ? 1.0 : r < edge + 0.15 ? (edge + 0.15 - r) / 0.15 : 0.0;
      double core = r < 0.25 ? 1.0 - r / 0.25 : 0.0;
      row.push_back(Mix(250, 255, core));
      row.push_back(Mix(170, 240, core));
      row.push_back(Mix(200, 170, core));
      row.push_back((uint8_t)std::lround(255 * alpha));
    }
    s.rows.push_back(row);
  }
  return MakePng(s);
}
