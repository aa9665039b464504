/*
 * Averages a small block of a capture channel by channel and compares one colour with a wanted
 * one, giving both as decimal triples when they differ.
 */
#include "capture_pixels_win.h"
#include <cstdio>
#include <cstdlib>

// At checks no bounds, so (x, y) must lie at least 4 pixels inside the capture on every side.
uint32_t Mean(const Capture& c, int x, int y) {
  int s[3] = {0, 0, 0};
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx) {
      uint32_t p = At(c, x + dx, y + dy);
      s[0] += R(p), s[1] += G(p), s[2] += B(p);
    }
  return (uint32_t)(s[0] / 81) << 16 | (uint32_t)(s[1] / 81) << 8 | (uint32_t)(s[2] / 81);
}

::testing::AssertionResult Near(uint32_t got, int r, int g, int b, int tolerance) {
  if (std::abs(R(got) - r) <= tolerance && std::abs(G(got) - g) <= tolerance && std::abs(B(got) - b) <= tolerance)
    return ::testing::AssertionSuccess();
  char text[96];
  snprintf(text, sizeof text, "(%d, %d, %d) is not near (%d, %d, %d)", R(got), G(got), B(got), r, g, b);
  return ::testing::AssertionFailure() << text;
}
