// Colour balance and saturation over a rectangle of 32-bit pixels.
#include "scene/colour_filters.h"
#include <cstddef>

namespace {

// Both filters read a rectangle of the source, change the three colour bytes of its pixels and
// keep the fourth. They clip the rectangle first and write nothing if it is empty or an image
// pointer is null. Its edges are inclusive, and the result lands with its top row on destination
// row 0 while columns keep their x. Colour balance maps each channel through its own table;
// saturation moves the channels toward or away from their average.
struct FilterRows {
  int32_t left, top, right, bottom;
};

// Clips the rectangle to both images; false when nothing is left.
bool ClipFilterRect(FilterRows* r, int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth,
                    int32_t destHeight) {
  if (r->left < 0) r->left = 0;
  if (r->top < 0) r->top = 0;
  // A column has the same x in both images, so the narrower one sets the limit; rows are shifted,
  // so the destination height bounds their number instead. With top 30, bottom 90 and a
  // destination of 40 rows, bottom becomes 69.
  int32_t width = sourceWidth < destWidth ? sourceWidth : destWidth;
  if (r->right > width - 1) r->right = width - 1;
  if (r->bottom > sourceHeight - 1) r->bottom = sourceHeight - 1;
  // Row k of the rectangle lands on destination row k.
  if (r->bottom - r->top > destHeight - 1) r->bottom = r->top + destHeight - 1;
  return r->left <= r->right && r->top <= r->bottom;
}

}  // namespace

void ApplyColourBalance(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth, int32_t destHeight,
                        int32_t value) {
  FilterRows r{left, top, right, bottom};
  if (!dst || !src || !ClipFilterRect(&r, sourceWidth, sourceHeight, destWidth, destHeight)) return;
  // One table per channel, blue first (the byte order of a pixel).
  uint8_t table[3][256];
  for (int c = 0; c < 3; ++c) {
    // Each byte of value steers one channel, the lowest byte blue, and 128 leaves the channel
    // unchanged.
    int32_t v = (value >> (8 * c)) & 0xFF;
    int32_t up = v > 128 ? v - 128 : 0;
    int32_t down = v < 128 ? 128 - v : 0;
    // Raising covers a share of the distance to 255, lowering a share of the distance to 0, so
    // entries stay bytes. For i = 100, v = 192 gives 100 + 77 = 177 and v = 64 gives 100 - 50 =
    // 50.
    for (int32_t i = 0; i < 256; ++i) table[c][i] = (uint8_t)(i + ((((255 - i) * up) >> 7) - ((i * down) >> 7)));
  }
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    const uint32_t* s = src + (size_t)y * (size_t)sourceWidth;
    uint32_t* d = dst + (size_t)(y - r.top) * (size_t)destWidth;
    for (int32_t x = r.left; x <= r.right; ++x) {
      uint32_t p = s[x];
      d[x] = (p & 0xFF000000u) | ((uint32_t)table[2][(p >> 16) & 0xFF] << 16) |
             ((uint32_t)table[1][(p >> 8) & 0xFF] << 8) | table[0][p & 0xFF];
    }
  }
}

void ApplySaturation(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth, int32_t destHeight,
                     int32_t value) {
  FilterRows r{left, top, right, bottom};
  if (!dst || !src || !ClipFilterRect(&r, sourceWidth, sourceHeight, destWidth, destHeight)) return;
  // The setting is 0..256; a value outside would push channels past a byte.
  if (value < 0) value = 0;
  if (value > 256) value = 256;
  uint8_t grey[766];
  // The sum of three channels is at most 765, so the table replaces a division per pixel.
  for (int32_t i = 0; i < 766; ++i) grey[i] = (uint8_t)(i / 3);
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    const uint32_t* s = src + (size_t)y * (size_t)sourceWidth;
    uint32_t* d = dst + (size_t)(y - r.top) * (size_t)destWidth;
    for (int32_t x = r.left; x <= r.right; ++x) {
      uint32_t p = s[x];
      int32_t c[3] = {(int32_t)(p & 0xFF), (int32_t)((p >> 8) & 0xFF), (int32_t)((p >> 16) & 0xFF)};
      int32_t g = grey[c[0] + c[1] + c[2]];
      int32_t out[3];
      if (value < 128) {
        // At value 0, k is 128 and the pixel turns fully grey; near 128 it hardly changes.
        int32_t k = 128 - value;
        for (int i = 0; i < 3; ++i) out[i] = c[i] + (((g - c[i]) * k) >> 7);
      } else {
        // k0 is the strength asked for and k the one used. k drops until no channel leaves 0..255,
        // and all three share it so that their distances from grey stay in proportion. At value
        // 256, channels 200, 100, 60 have grey 120; 200 would reach 280, so k falls from 128 to
        // 55·128 / 80 = 88 and the result is 255, 86, 18.
        int32_t k0 = value - 128, k = k0;
        for (int i = 0; i < 3; ++i) {
          int32_t dist = c[i] - g;
          if (c[i] + ((dist * k0) >> 7) > 255) {
            // dist is positive here, since a channel of at most 255 passes 255 only by moving up,
            // so the division is defined.
            int32_t limit = ((255 - c[i]) * 128) / dist;
            if (limit < k) k = limit;
          }
        }
        for (int i = 0; i < 3; ++i) {
          int32_t dist = c[i] - g;
          if (c[i] + ((dist * k0) >> 7) < 0) {
            // dist is negative here, which makes the limit zero or positive: channel 20 with grey
            // 140 gives 2560 / 120 = 21.
            int32_t limit = (-(c[i] * 128)) / dist;
            if (limit < k) k = limit;
          }
        }
        for (int i = 0; i < 3; ++i) out[i] = c[i] + (((c[i] - g) * k) >> 7);
      }
      d[x] = (p & 0xFF000000u) | ((uint32_t)(uint8_t)out[2] << 16) | ((uint32_t)(uint8_t)out[1] << 8) |
             (uint8_t)out[0];
    }
  }
}
