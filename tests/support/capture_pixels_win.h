// Reading a screenshot by structure: the colour channels of a pixel, the
// pixel at a place, how many pixels of a rectangle a test calls ink, the
// mean colour around a point and a colour comparison with a tolerance.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include "screen_capture_win.h"

inline int R(uint32_t c) { return (int)(c >> 16 & 255); }
inline int G(uint32_t c) { return (int)(c >> 8 & 255); }
inline int B(uint32_t c) { return (int)(c & 255); }
inline int Luma(uint32_t c) { return (R(c) * 3 + G(c) * 6 + B(c)) / 10; }

inline uint32_t At(const Capture& c, int x, int y) { return c.rgb[(size_t)y * c.width + x]; }
// The pixels of [x0, x1) x [y0, y1) for which ink is true.
template <typename F>
int Count(const Capture& c, int x0, int y0, int x1, int y1, F ink) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += ink(At(c, x, y)) ? 1 : 0;
  return n;
}
// The mean colour of the 9 x 9 pixels around (x, y).
uint32_t Mean(const Capture& c, int x, int y);
// Each channel of got within tolerance of (r, g, b).
::testing::AssertionResult Near(uint32_t got, int r, int g, int b, int tolerance);
