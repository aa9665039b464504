// The image effects that change each pixel by itself: brightness, copies,
// mirror and flip, colour balance and saturation, negative and sepia (all
// writing the w x h result of an area), and the threshold, fill and alpha
// ramp, which change the area of a whole W x H image and can work in place.
#pragma once
#include <cstdint>
#include "image/effects_spatial.h"

struct LayerImage;

// Area effects, in the form of the neighbourhood effects (EffectArgs): the
// result is w x h, result (i, j) comes from source (x0 + i, y0 + j). Each
// returns 0.
int EffectBrightness(const EffectArgs& a);     // code 1
int EffectCopy(const EffectArgs& a);           // codes 8 and 9
int EffectMirror(const EffectArgs& a);         // code 11
int EffectColourBalance(const EffectArgs& a);  // code 12
int EffectNegative(const EffectArgs& a);       // code 28
int EffectSaturation(const EffectArgs& a);     // code 30
int EffectFlip(const EffectArgs& a);           // code 38
int EffectSepia(const EffectArgs& a);          // code 39

// Copies rows y0..y1, columns x0..x1 of the W-wide source into the w-wide
// result.
void CopyImageRect(uint32_t* result, const uint32_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                   int32_t W, int32_t H, int32_t w, int32_t h);

// The effects that keep the image's size. With a result buffer (W x H) they
// copy the whole source into it first and change the copy; without one
// they change `image` itself. `receiver` is the record whose has-transparency
// the fill and ramp decide (null: none is decided).
struct InPlaceArgs {
  uint32_t* result;
  uint32_t* image;
  LayerImage* receiver;
  int32_t x0, y0, x1, y1;
  int32_t W, H;
  int32_t p;
  int32_t q;        // second column of the ramp
  int32_t subMode;  // fill: 1 opaque colour, 2 alpha, 3 colour and alpha
};
typedef int (*InPlaceFn)(const InPlaceArgs& a);

int EffectThreshold(const InPlaceArgs& a);  // code 19
int EffectFill(const InPlaceArgs& a);       // codes 24..26
int EffectAlphaRamp(const InPlaceArgs& a);  // code 27
