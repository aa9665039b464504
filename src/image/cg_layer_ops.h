// The CG command's operations that combine two or three layers: layer 0's
// image placed at (x0, y0) over layer 1's pixels, with layer 0's opacity or
// with both layers' opacities (layer 1's is then baked into its pixels); the
// cross-fade of layers 0 and 1 into layer 2; and the two comparison masks
// that leave in layer 1 what changed or what stayed.
#pragma once
#include <cstdint>

struct ObjectNode;

// 0 always; nothing changes where either layer has no pixels or the two do
// not overlap. x1, y1 and n are taken for the command's calling shape.
int CopyLayerRect(ObjectNode* node0, ObjectNode* node1, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int n);
int CompositeLayerAlpha(ObjectNode* node0, ObjectNode* node1, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                        int n);

// Layer 2's overlap with layer 0 placed at (x0, y0) becomes, byte by byte,
// x + (((y - x) * f) >> 8) with x from layer 0, y from layer 1 at the same
// source position and f = min(p, 255) + 1 (p unsigned). The overlap is also
// clipped to layer 1's size. 0 always; nothing changes without layer 2, or
// where any of the three has no pixels.
int CompositeLayerMasked(ObjectNode* node0, ObjectNode* node1, ObjectNode* node2, int64_t x0, int64_t y0,
                         int64_t x1, int64_t y1, int64_t p, int n);
// Over the overlap, layer 1 keeps layer 0's pixel where the two 32-bit
// pixels differ (else 0), or keeps its own pixel where they are equal
// (else 0). 0 always; p is taken for the command's calling shape.
int MaskDifferentPixels(ObjectNode* node0, ObjectNode* node1, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                        uint8_t p, int n);
int MaskEqualPixels(ObjectNode* node0, ObjectNode* node1, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                    uint8_t p, int n);
