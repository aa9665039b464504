// The CG command's operations that draw one layer over another: layer 0's
// image placed at (x0, y0) over layer 1's pixels, with layer 0's opacity or
// with both layers' opacities (layer 1's is then baked into its pixels).
#pragma once
#include <cstdint>

struct ObjectNode;

// 0 always; nothing changes where either layer has no pixels or the two do
// not overlap. x1, y1 and n are taken for the command's calling shape.
int CopyLayerRect(ObjectNode* node0, ObjectNode* node1, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int n);
int CompositeLayerAlpha(ObjectNode* node0, ObjectNode* node1, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                        int n);
