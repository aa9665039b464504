// The CG command's operations that change a layer's frame: trimming layer
// 0 to its visible pixels and adding or cutting margins around it. The
// result goes to layer 1 when one is named (n > 0), else back into layer 0.
#pragma once
#include <cstdint>

struct ObjectNode;

// Cuts the sides chosen by sideMask (8 top, 4 bottom, 2 left, 1 right) to
// the outermost pixels whose alpha is above threshold (a signed byte: 128..
// 255 count every pixel). 0, or -1 after a fatal size or memory report.
// Nothing changes when layer 0 has no pixels, or when a side is to be cut
// but no pixel is above the threshold.
int AutoTrimLayer(ObjectNode* node0, ObjectNode* node1, int n, uint8_t sideMask, uint8_t threshold);

// A canvas of left + width + right by top + height + bottom transparent grey
// pixels with layer 0's image at (left, top); negative margins cut. 0, or
// -1 after the message for an empty canvas or a fatal size or memory
// report (either side above 8192 is refused). Nothing changes when layer 0
// has no pixels.
int ResizeCanvasMargins(ObjectNode* node0, ObjectNode* node1, int n, int64_t left, int64_t right, int64_t top,
                        int64_t bottom);
