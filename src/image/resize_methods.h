// Resizing a layer's image: an area of layer 0 scaled to a target size by
// one of five methods, the result replacing layer 0's image or going to
// layer 1. Methods 10 and 21 are the presentation's scalers; 31 is a
// tabulated bicubic, 41 four averaged bilinear samples per pixel on the
// drawing workers, 51 a two-pass Lanczos-2 resampler of the whole image.
//
// Kernels take pixel buffers with their spare row and spare pixel; `W` and
// `H` are the source buffer's width and height (its row length and rows).
#pragma once
#include <cstdint>

struct ObjectNode;

// ResizeMethod values.
constexpr int32_t kResizeNearest = 10;
constexpr int32_t kResizeSmooth = 21;
constexpr int32_t kResizeBicubic = 31;
constexpr int32_t kResizeBilinearAverage = 41;
constexpr int32_t kResizeLanczos = 51;

// The area (inclusive) and the target size in hundredths of a pixel; n > 0
// sends the result to node1. 0, or -1 after the size message and 100010 or
// after 104030 (nothing changed then). Layer 0 without pixels: 0, nothing
// changes. A method number without a kernel leaves a transparent black
// result of the target size.
int ResizeLayerImage(ObjectNode* node0, ObjectNode* node1, int64_t x0c, int64_t y0c, int64_t x1c, int64_t y1c,
                     int64_t twc, int64_t thc, int n, int32_t method);

// Method 31 in whole pixels: result is tw x th, rows spread over the drawing
// workers (job kind 51), complete on return.
void ResizeBicubic(uint32_t* result, const uint32_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                   int32_t W, int32_t H, int32_t tw, int32_t th);
// The bicubic weight of tap distance i/256 (i = 0..512), times 256.
int32_t BicubicWeight(int32_t i);

// Method 41, area and target in hundredths; rows spread over the drawing
// workers (job kind 41), complete on return.
void ResizeInterpolateThreaded(uint32_t* result, const uint32_t* source, int32_t x0c, int32_t y0c, int32_t x1c,
                               int32_t y1c, int32_t W, int32_t H, int32_t twc, int32_t thc);
// Job 41's body: words 2/3 first and end row, 4/5 first and end column,
// 6..9 the area in hundredths, 10/11 W and H, 12/13 the target in
// hundredths, 14 the result, 15 the source; the column positions (two per
// column) are in the shared scaler tables.
void RunResizeBandJob(int32_t worker);

// Method 51 (lanczos_resample.cpp): the whole W x H image to tw x th; the
// area is not used. 0, or -1 when the intermediate image cannot be had
// (after its report).
int ResampleLanczos(uint32_t* result, const uint32_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    int32_t W, int32_t H, int32_t tw, int32_t th);
double Sinc(double x);
double Lanczos2Kernel(double x);

// One axis's weights: for output index i = 0..out, the source indices
// first..last (already mirrored into 0..in - 1) and their 16.16 weights.
struct ResampleWeights {
  int32_t in, out;
  int32_t stride;      // entries per output row
  int32_t* count;      // taps of output i
  int32_t* index;      // [i * stride + k]: the source index of tap k
  int32_t* weight;     // [i * stride + k]
  int64_t* divisor;    // 1 + the sum of output i's weights
};
// Builds an axis (in -> out source/target sizes); false when memory runs
// out. ReleaseResampleWeights frees what it holds.
bool PrepareResampleWeights(ResampleWeights* w, int32_t in, int32_t out);
void ReleaseResampleWeights(ResampleWeights* w);
// The mirrored source index of tap j on an axis of n pixels: reflected at
// the left edge without repeating it, at the right edge repeating it, as
// often as it takes to land inside.
int32_t MirrorIndex(int64_t j, int32_t n);
