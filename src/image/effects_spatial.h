// The image effects that look at a pixel's neighbours: blurs and shadows,
// scatter, mosaic, waves and swirl. Each writes the w x h result of the
// area (x0, y0)..(x1, y1) of a W x H source; the dispatcher of the image
// effects chooses one by its effect code.
#pragma once
#include <cstddef>
#include <cstdint>

// One effect call. `result` is w x h (w = x1 - x0 + 1, h = y1 - y0 + 1);
// `source` is W x H. q and waveMode are used by the waves only (mode 1
// horizontal, 2 vertical, 3 both); hasTransparency by the blurs and shadows.
struct EffectArgs {
  uint32_t* result;
  const uint32_t* source;
  int32_t x0, y0, x1, y1;
  int32_t W, H;
  int32_t w, h;
  int32_t p, q;
  int32_t waveMode;
  uint8_t hasTransparency;
};

// 0, or -1 when a temporary image cannot be allocated (after its report).
typedef int (*EffectFn)(const EffectArgs& a);

int EffectKernelBlur(const EffectArgs& a);      // code 2
int EffectHorizontalBlur(const EffectArgs& a);  // code 3
int EffectVerticalBlur(const EffectArgs& a);    // code 4
int EffectBoxBlur(const EffectArgs& a);         // code 5
int EffectSoftShadow(const EffectArgs& a);      // code 6
int EffectBoxShadow(const EffectArgs& a);       // code 7
int EffectScatter(const EffectArgs& a);         // code 10
int EffectMosaic(const EffectArgs& a);          // code 20
int EffectWave(const EffectArgs& a);            // codes 21..23
int EffectSwirl(const EffectArgs& a);           // code 40

// Where the temporary images and tables of these effects come from (malloc
// unless replaced, e.g. by a test that makes an allocation fail); they are
// released with free. AllocEffectTemp reports 104030 (fatal) and returns
// null when the allocator fails or the size does not fit the address space.
typedef void* (*EffectAllocFn)(size_t bytes);
extern EffectAllocFn g_EffectTempAlloc;
void* AllocEffectTemp(uint64_t bytes);

// The swirl's distance map, kept for the whole process: w x h distances from
// the area's centre, rebuilt only when an area of another size comes and
// never freed. `builds` counts the rebuilds.
struct SwirlDistanceCache {
  uint16_t* map;
  int32_t w, h;
  uint32_t builds;
};
extern SwirlDistanceCache g_SwirlCache;
