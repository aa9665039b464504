#include "tools/demo_art/demo_art.h"
#include <cmath>
#include <cstdio>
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

std::vector<uint8_t> MakeDemoMessageWindow() {
  const int w = 600, h = 110, radius = 12;
  PngSpec s;
  s.width = w;
  s.height = h;
  for (int y = 0; y < h; ++y) {
    Bytes row;
    for (int x = 0; x < w; ++x) {
      // Distance outside the rounded rectangle's inner box decides the edge.
      int dx = x < radius ? radius - x : x >= w - radius ? x - (w - radius - 1) : 0;
      int dy = y < radius ? radius - y : y >= h - radius ? y - (h - radius - 1) : 0;
      double d = std::sqrt((double)(dx * dx + dy * dy));
      bool inside = d <= radius;
      bool border = inside && d > radius - 2.5;
      if (!dx && !dy) border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      double t = (double)y / h;
      row.push_back(border ? 220 : Mix(16, 8, t));
      row.push_back(border ? 200 : Mix(18, 10, t));
      row.push_back(border ? 240 : Mix(48, 30, t));
      row.push_back(!inside ? 0 : border ? 230 : 185);
    }
    s.rows.push_back(row);
  }
  return MakePng(s);
}

std::vector<uint8_t> MakeDemoMessageText() {
  PngSpec s;
  s.width = 600;
  s.height = 110;
  s.rows.assign(110, Bytes(600 * 4, 0));
  return MakePng(s);
}

static bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteDemoPictures(const std::string& folder) {
  return WriteBytes(folder + "/title.jpg", MakeDemoTitle()) && WriteBytes(folder + "/sprite.png", MakeDemoSprite()) &&
         WriteBytes(folder + "/msgwin.png", MakeDemoMessageWindow()) &&
         WriteBytes(folder + "/msgtext.png", MakeDemoMessageText());
}
