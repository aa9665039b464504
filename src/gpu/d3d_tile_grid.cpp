// The tile grid of one axis.
#include "gpu/d3d_tile_grid.h"
#include <algorithm>
#include <vector>

// Covers an axis with tiles, each the smallest power of two from 16 to 8192 that holds what is
// left, cut to the nonzero caps: 1300 under a cap of 1024 gives 1024 and 512. The second function
// reduces pixels in place, row by row.
int TileSides(int32_t size, uint32_t deviceMax, uint32_t settingsCap, uint32_t requestCap, int narrowRule,
              uint32_t sides[kTileAxisMax], int* count, int32_t* rest) {
  int n = 0;
  int32_t left = size;
  while (left > 0) {
    uint32_t side = 8192;
    for (uint32_t s = 16; s <= 8192; s <<= 1)
      if ((int32_t)s >= left) {
        side = s;
        break;
      }
    if (deviceMax > 0 && side > deviceMax) side = deviceMax;
    if (settingsCap > 0 && side > settingsCap) side = settingsCap;
    if (requestCap > 0 && side > requestCap) side = requestCap;
    // Comes after the caps, so 512 replaces even a smaller cap; left == size limits it to the
    // first tile.
    if (narrowRule && size < 512 && left == size) side = 512;
    left -= (int32_t)side;
    sides[n++] = side;
    // Filling the last entry ends the walk even when it covers the remainder, so rest can be zero
    // or negative.
    if (n == kTileAxisMax) {
      *count = n;
      *rest = left;
      return -1;
    }
  }
  *count = n;
  *rest = 0;
  return 0;
}


void DiffuseToFourBits(uint32_t* pixels, uint32_t width, uint32_t height) {
  if (!pixels || width == 0 || height == 0) return;
  // Errors in sixteenths of a level for this row and the next, four
  // channels a pixel, one spare pixel at each end.
  std::vector<int32_t> rows(2 * ((size_t)width + 2) * 4, 0);
  int32_t* here = rows.data();
  int32_t* next = here + ((size_t)width + 2) * 4;
  for (uint32_t y = 0; y < height; ++y) {
    // After the swap this buffer still holds the finished row's errors.
    std::fill(next, next + ((size_t)width + 2) * 4, 0);
    uint32_t* row = pixels + (size_t)y * width;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t out = 0;
      for (int k = 0; k < 4; ++k) {
        int32_t* e = here + ((size_t)x + 1) * 4 + k;
        int32_t v = (int32_t)((row[x] >> (8 * k)) & 0xFF) * 16 + *e;
        // Channel 100 without carried error: v = 1600, level 6, err = -32, of which -14 goes
        // right.
        int32_t level = (v + 17 * 8) / (17 * 16);  // nearest of 0, 17, ..., 255
        if (v < 0) level = 0;
        if (level > 15) level = 15;
        int32_t err = v - level * 17 * 16;
        here[((size_t)x + 2) * 4 + k] += err * 7 / 16;
        next[((size_t)x) * 4 + k] += err * 3 / 16;
        next[((size_t)x + 1) * 4 + k] += err * 5 / 16;
        next[((size_t)x + 2) * 4 + k] += err / 16;
        out |= (uint32_t)(level * 17) << (8 * k);
      }
      row[x] = out;
    }
    std::swap(here, next);
  }
}
