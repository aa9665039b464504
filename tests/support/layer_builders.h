// Layers for the tests, built straight into the layer tree: one builder
// that makes a node with its record and fills a buffer pixel by pixel, the
// fills the tests use (one colour, a pattern in row order, seeded random
// pixels), and a blank record as the layer command leaves it. Scene floor
// only: a test of any floor from the scene up may use it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct LayerImage;
struct ObjectNode;

// The colour of pixel (x, y). The builder calls its own copy of a fill once
// a pixel in row order, top row first, so a fill may count or draw from a
// generator and still give every layer the same pixels.
using LayerFill = std::function<uint32_t(int32_t x, int32_t y)>;

struct LayerOptions {
  int64_t z = 1;
  int64_t x = 0, y = 0;
  bool hasTransparency = false;  // set the flag to 1 (else the record's default)
  bool clean = false;            // clear the dirty marks of the layer and of window 0's group
};

// A w x h layer at path under the layer root, pixel (x, y) from fill; with
// no fill, or a width or height of 0, the record stays blank (no buffer).
// Null when the node, the record or the buffer cannot be made.
ObjectNode* MakeLayer(const char* path, int32_t w, int32_t h, LayerFill fill, const LayerOptions& options = {});
// A layer record as the layer command creates it: 1 x 1, no pixel buffer.
ObjectNode* MakeBlankLayer(const char* path, int64_t z = 1);

// Every pixel one colour.
LayerFill SolidFill(uint32_t colour);
// The i-th pixel in row order is pattern(i).
LayerFill PatternFill(uint32_t (*pattern)(size_t index));
// Pixels from a Mersenne twister seeded with seed, each ORed with orBits
// (0xFF000000 for opaque random pixels).
LayerFill RandomFill(uint32_t seed, uint32_t orBits = 0);

// The pixels the compositor shows of a record (its drawn pixels), row by row.
std::vector<uint32_t> DrawnLayerPixels(const LayerImage* record);
