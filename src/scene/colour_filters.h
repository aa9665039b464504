// The two per-pixel colour filters of the compositor (also image effects):
// colour balance (each channel pulled toward 255 or 0) and saturation
// (each channel moved away from or toward the pixel's grey).
#pragma once
#include <cstdint>

constexpr int32_t kNeutralColourBalance = 0x808080;
constexpr int32_t kNeutralSaturation = 128;

// Both filters work over the inclusive rectangle (left, top)-(right, bottom):
// source rows are read from row top on with the source width as row length,
// row k of the rectangle is written to destination row k with the
// destination width as row length, and columns keep their positions. Alpha
// is copied. Destination and source may be the same buffer. A rectangle
// outside either image is clipped to it.
void ApplyColourBalance(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth, int32_t destHeight,
                        int32_t value);
void ApplySaturation(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth, int32_t destHeight,
                     int32_t value);
