// The image effects of the CG command: one effect, chosen by its code, over
// an inclusive area of layer 0's image. Without a further layer the result
// replaces layer 0's image (cropped to the area, except for the threshold,
// fill and alpha ramp, which change the area in place); with one the result
// becomes layer 1's image and layer 0 is only read.
#pragma once
#include <cstdint>

struct ObjectNode;

// Effect codes as the CG command passes them. 25 and 26 act as 24.
enum EffectCode : int32_t {
  kEffectBrightness = 1,
  kEffectKernelBlur = 2,
  kEffectHorizontalBlur = 3,
  kEffectVerticalBlur = 4,
  kEffectBoxBlur = 5,
  kEffectSoftShadow = 6,
  kEffectBoxShadow = 7,
  kEffectCopyWithProps = 8,
  kEffectCopy = 9,
  kEffectScatter = 10,
  kEffectMirror = 11,
  kEffectColourBalance = 12,
  kEffectThreshold = 19,
  kEffectMosaic = 20,
  kEffectHorizontalWave = 21,
  kEffectVerticalWave = 22,
  kEffectWave = 23,
  kEffectFill = 24,
  kEffectAlphaRamp = 27,
  kEffectNegative = 28,
  kEffectSaturation = 30,
  kEffectFlip = 38,
  kEffectSepia = 39,
  kEffectSwirl = 40,
  kEffectCodeMax = 40,
};

// n > 0 selects the two-layer form (node1 then names layer 1's node); the
// sub-mode is read by the fill only. 0, or -1 after a fatal report (result
// too wide: message box and 100010; out of memory: 104030; a code that
// names no effect: 900050, the code of an operation this engine does not
// have); on -1 no layer has changed. A layer 0 without
// pixels, or an area that is inverted or lies outside the image, changes
// nothing and gives 0.
int ApplyImageEffect(int32_t code, ObjectNode* node0, ObjectNode* node1, int32_t x0, int32_t y0, int32_t x1,
                     int32_t y1, int32_t p, int32_t q, int32_t n, int32_t subMode);

// Copies layer 0's display properties (not its size, pixels, colour
// filters, reference count or textures) to layer 1's record.
void CopyLayerVisualProps(ObjectNode* node0, ObjectNode* node1);
