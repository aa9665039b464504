// Rotating a layer's whole image about its centre by whole degrees, keeping
// its width and height: nearest-pixel (methods 11 and 12) or interpolating
// between neighbouring pixels. Corners that leave the frame are cut off.
//
// Result pixel (x, y) reads the source at (U, V) in 16.16 fixed point,
// U = cx·65536 + C·(x − cx) − S·(y − cy), V = cy·65536 + S·(x − cx) + C·(y − cy),
// with cx = ⌊w/2⌋, cy = ⌊h/2⌋, S and C the sine and cosine times 65536
// (truncated). Along a row U grows by C and V by S per pixel; each row is
// split into the stretch whose source lies inside the image and the
// stretches beside it, which are filled without being mapped.
#pragma once
#include <cstdint>

struct ObjectNode;

constexpr int32_t kRotateFloor = 11;     // outside: transparent black
constexpr int32_t kRotateTruncate = 12;  // outside: left as the result held it

// The angle reduced to 0..359 and its 16.16 sine and cosine.
struct RotationSteps {
  int32_t angle;
  int32_t S, C;
};
RotationSteps RotationStepsOf(int32_t p);

// The kernels: result and source are w x h (the sizes are passed twice,
// source then result, and are equal). Turns other than a half or a whole
// one spread their rows over the drawing workers.
void RotateImageMethod11(uint32_t* result, const uint32_t* source, int32_t w, int32_t h, int32_t rw, int32_t rh,
                         int32_t p);
void RotateImageMethod12(uint32_t* result, const uint32_t* source, int32_t w, int32_t h, int32_t rw, int32_t rh,
                         int32_t p);
void TransformImageKernel(uint32_t* result, const uint32_t* source, int32_t w, int32_t h, int32_t rw, int32_t rh,
                          int32_t p);

// Layer 0's image rotated by p degrees into layer 0 (n = 0) or layer 1:
// written in place when layer 1 already has layer 0's size, else into a new
// buffer (zeroed, so pixels a kernel leaves unwritten are transparent
// black). The area is not used; TransformLayerImage ignores the method.
// 0, or -1 after the size message and 100010 or after 104030, with both
// layers unchanged. Layer 0 without pixels: 0, nothing changes.
int RotateLayerImage(ObjectNode* node0, ObjectNode* node1, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t p,
                     int n, int32_t method);
int TransformLayerImage(ObjectNode* node0, ObjectNode* node1, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                        int32_t p, int n, int32_t method);
