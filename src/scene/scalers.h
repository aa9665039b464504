// The software scalers of the window presentation (and of the resize
// command): an interpolating one with coordinates in 1/100 pixel
// (StretchImage, StretchImageB and the threaded StretchImageThreadedB) and
// a nearest-pixel one in whole pixels (StretchImageThreaded). Each call
// fills 8.8 fixed-point position tables, finds the destination rows and
// columns whose source lies inside the image and hands bands of rows to the
// band bodies, which the drawing workers also run (job kinds 11 and 21).
//
// Sources are pixel buffers with their spare row and spare pixel: the
// interpolation reads the right and lower neighbours of the last column and
// row from them (multiplied by a zero weight).
#pragma once
#include <cstdint>

// Entries of one position table: a destination side of up to 8192 pixels,
// and the resize command's two entries per column.
constexpr int32_t kScalerTableSize = 16384;

struct ScalerTables {
  int32_t columns[kScalerTableSize];
  int32_t rows[kScalerTableSize];
};
// StretchImage's own pair; the other scalers and the resize command share
// the second one. Whoever runs a scaler owns its pair for that call.
extern ScalerTables g_StretchImageTables;
extern ScalerTables g_SharedScalerTables;

// The fraction byte of a position, pulled away from the middle:
// clamp(trunc((f - 128) * 1.25 + 128), 0, 255).
uint8_t SharpenFraction(uint8_t f);

// One scaling call as the band bodies see it. Destination row y and column
// x read the source pixel (originX + (columns[x] >> 8), originY + (rows[y] >> 8))
// (the interpolating body also its right and lower neighbours, weighted by
// the low bytes). Rows outside [rowBegin, rowEnd) and columns outside
// [colBegin, colEnd) are zeroed.
struct StretchGeometry {
  uint32_t* dst;
  const uint32_t* src;
  int32_t srcWidth;  // source row length
  int32_t dstWidth;  // destination row length
  int32_t dstHeight;
  int32_t originX, originY;
  int32_t colBegin, colEnd;
  int32_t rowBegin, rowEnd;
  const int32_t* columns;
  const int32_t* rows;
};

// Fills tables and geometry for the interpolating scalers. Coordinates and
// destination sizes are in 1/100 pixel. False when there is nothing to
// draw (no destination pixel, or a destination beyond the tables).
bool PrepareStretchB(ScalerTables* tables, uint32_t* dst, const uint32_t* src, int32_t left, int32_t top,
                     int32_t right, int32_t bottom, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100,
                     int32_t dstHeight100, StretchGeometry* out);
// The same for the nearest-pixel scaler, in whole pixels (the source
// rectangle inclusive).
bool PrepareStretchNearest(ScalerTables* tables, uint32_t* dst, const uint32_t* src, int32_t left, int32_t top,
                           int32_t right, int32_t bottom, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                           int32_t dstHeight, StretchGeometry* out);

// Band bodies: destination rows [first, end) of one call.
void RunStretchRowsB(const StretchGeometry& g, int32_t first, int32_t end);
void RunStretchRows(const StretchGeometry& g, int32_t first, int32_t end);

// The scalers. The two values after the source rectangle are ignored (the
// callers pass 0); the destination is a buffer of the destination size.
void StretchImage(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  int32_t, int32_t, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100, int32_t dstHeight100);
void StretchImageB(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t, int32_t, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100,
                   int32_t dstHeight100);
// Bands of rows over the drawing workers (job kinds 21 and 11); the job
// bodies read words 2 (first row), 3 (end row) and 4 (the call's geometry).
void StretchImageThreadedB(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right,
                           int32_t bottom, int32_t, int32_t, int32_t srcWidth, int32_t srcHeight,
                           int32_t dstWidth100, int32_t dstHeight100);
void StretchImageThreaded(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, int32_t dstLeft, int32_t dstTop, int32_t srcWidth, int32_t srcHeight,
                          int32_t dstWidth, int32_t dstHeight);
void RunStretchBandJob(int32_t worker);
void RunStretchBandJobB(int32_t worker);
