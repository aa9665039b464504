// Layers for the tests (layer_builders.h).
#include "layer_builders.h"
#include <random>
#include "scene/dirty_regions.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"

// The steps run in a fixed order: node, record, position, pixels, transparency flag, and the dirty
// marks last, so that clean also covers what the earlier steps marked. An empty fill counts as
// false here and leaves the record without a buffer.
ObjectNode* MakeLayer(const char* path, int32_t w, int32_t h, LayerFill fill, const LayerOptions& options) {
  ObjectNode* node = CreateObjectNode(g_LayerTree, path, 0, options.z);
  LayerImage* r = node ? AttachNewLayerRecord(node) : nullptr;
  if (!r) return nullptr;
  r->x = options.x;
  r->y = options.y;
  if (fill && w > 0 && h > 0) {
    uint32_t* buffer = AllocPixelBuffer(nullptr, w, h, path);
    if (!buffer) return nullptr;
    // Pixel (x, y) lands at y * w + x: in a layer 4 wide, (2, 1) is word 6. The cast comes before
    // the product, which therefore does not overflow int32_t.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) buffer[(size_t)y * w + x] = fill(x, y);
    InstallImageBuffer(r, buffer, w, h);
  }
  if (options.hasTransparency) r->hasTransparency = 1;
  if (options.clean) {
    ResetRecordDirtyState(r);
    ResetRecordDirtyState(LayerOf(FindObjectByPath(g_LayerTree, "W0", 1)));
  }
  return node;
}

ObjectNode* MakeBlankLayer(const char* path, int64_t z) {
  ObjectNode* node = CreateObjectNode(g_LayerTree, path, 0, z);
  return node && AttachNewLayerRecord(node) ? node : nullptr;
}

LayerFill SolidFill(uint32_t colour) {
  return [colour](int32_t, int32_t) { return colour; };
}

LayerFill PatternFill(uint32_t (*pattern)(size_t index)) {
  // The counter lives inside the lambda, so a copy of an unused fill starts at 0 again.
  return [pattern, i = (size_t)0](int32_t, int32_t) mutable { return pattern(i++); };
}

LayerFill RandomFill(uint32_t seed, uint32_t orBits) {
  return [rng = std::mt19937(seed), orBits](int32_t, int32_t) mutable { return (uint32_t)rng() | orBits; };
}

// The record must have width * height words behind pixels.
std::vector<uint32_t> DrawnLayerPixels(const LayerImage* r) {
  return std::vector<uint32_t>(r->pixels, r->pixels + (size_t)r->width * r->height);
}
