// Blend modes: the 19 ways a layer's pixels combine with what lies beneath,
// as row kernels in four tables (opaque, alpha, mask, mask-alpha source) and
// the 256 × 256 result tables most modes read. BuildSignedProductTables and
// BuildBlendTables run once at start-up before the first frame; the drawing
// workers then pick a kernel per job with the lookup functions below, which
// clamp the mode to 0..18 and the opacity to 0..256 so that no stored value
// can reach past the tables.
//
// Modes: 0 normal, 1 add, 2 subtract, 3 multiply, 4 divide, 5 screen,
// 6 lighten, 7 darken, 8 difference, 9 exclusion, 10 overlay, 11 colour
// dodge, 12 colour burn, 13 linear burn, 14 hard light, 15 soft light,
// 16 vivid light, 17 linear light, 18 pin light.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kBlendModeCount = 19;
constexpr int kBlendKernelEntries = 40;  // 2·mode + variant; 38 used

// Opaque and alpha kernels: (destination row, source row, opacity, bytes).
typedef void (*BlendKernel)(uint8_t* dst, const uint8_t* src, int32_t opacity, size_t n);
// Mask and mask-alpha kernels: (destination row, source row, mask row, mask
// threshold, mask softness, bytes); the weights come from g_MaskWeightTable.
typedef void (*MaskBlendKernel)(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t threshold,
                                int32_t softness, size_t n);

// Index 2·mode + variant; variant 1 serves opacity 256, variant 0 below.
// The mask-alpha table holds one kernel per mode at 2·mode (the odd entry
// holds the same kernel).
struct BlendKernelTables {
  BlendKernel opaque[kBlendKernelEntries];         // source without transparency, no mask
  BlendKernel alpha[kBlendKernelEntries];          // source with transparency, no mask
  MaskBlendKernel mask[kBlendKernelEntries];       // mask, source without transparency
  MaskBlendKernel maskAlpha[kBlendKernelEntries];  // mask and transparency
};
extern BlendKernelTables g_BlendKernelTables;

// Byte tables of 256 × 256 are indexed [s][d].
struct BlendLookupTables {
  uint16_t division[256][256];  // [i][j] = 256·j / i for i = 1..255; row 0 is 0
  uint8_t clampTable[511];      // min(i, 255)
  uint8_t excess[511];          // max(i - 255, 0): read at 255 + x it gives max(x, 0)
  // R_m(s, d) of every mode (modes 3..18 as the table of modes; 0..2 too,
  // so that a generic kernel can serve them). mode[3] is the product table.
  uint8_t mode[kBlendModeCount][256][256];
  // [c][k], c = 0..256, k - 255 signed: trunc((k - 255)·c / 256) and
  // trunc((k - 255)·c / 255).
  int16_t scaled[257][512];
  int16_t signedProduct[257][512];
};
extern BlendLookupTables g_BlendLookupTables;

// The mask weights the mask kernels read, indexed by the blue byte of the
// mask pixel at the same position; the compositor refills it before every
// masked blend (ComputeMaskWeights) and the workers only read it.
extern int32_t g_MaskWeightTable[256];

// The weights for a layer's mask threshold t, softness s and opacity o:
// s ≠ 256: min(((i·s) >> 1) + (s >> 1)·t - 128·s + t, 255) + 1 (no lower
// bound); s = 256: 0 below 256 - t, 256 from there; then (w·o) >> 8. The
// opacity is clamped to 0..256 first, so no weight exceeds 256; weights of
// 1 or below leave the pixel in every mask kernel.
void ComputeMaskWeights(int32_t weights[256], int32_t threshold, int32_t softness, int32_t opacity);

// The scaled and signed-product tables (start-up builds them first).
void BuildSignedProductTables();
// Fills g_BlendKernelTables and the rest of g_BlendLookupTables. A second
// call does nothing.
void BuildBlendTables();

// 2·clamp(mode, 0, 18) + (clamp(opacity, 0, 256) >> 8).
int BlendKernelIndex(int32_t mode, int32_t opacity);
// The kernels for a layer's blend mode and opacity (both clamped).
BlendKernel LookupOpaqueKernel(int32_t mode, int32_t opacity);
BlendKernel LookupAlphaKernel(int32_t mode, int32_t opacity);
MaskBlendKernel LookupMaskKernel(int32_t mode, int32_t opacity);
MaskBlendKernel LookupMaskAlphaKernel(int32_t mode);  // always 2·mode
