#include "scene/scalers.h"

// The geometry of the threaded call in progress: one producer at a time
// (the shared tables belong to it too), and the band bodies read it.
static StretchGeometry g_threadedGeometry;

static void RunBands(void (*body)(const StretchGeometry&, int32_t, int32_t)) {
  body(g_threadedGeometry, 0, g_threadedGeometry.dstHeight);
}

void StretchImageThreadedB(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right,
                           int32_t bottom, int32_t, int32_t, int32_t srcWidth, int32_t srcHeight,
                           int32_t dstWidth100, int32_t dstHeight100) {
  if (PrepareStretchB(&g_SharedScalerTables, dst, src, left, top, right, bottom, srcWidth, srcHeight, dstWidth100,
                      dstHeight100, &g_threadedGeometry))
    RunBands(RunStretchRowsB);
}

void StretchImageThreaded(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, int32_t, int32_t, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                          int32_t dstHeight) {
  if (PrepareStretchNearest(&g_SharedScalerTables, dst, src, left, top, right, bottom, srcWidth, srcHeight,
                            dstWidth, dstHeight, &g_threadedGeometry))
    RunBands(RunStretchRows);
}
