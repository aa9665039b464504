// Layer 0 over layer 1. Rows are addressed with each layer's own width as
// stride; the overlap is clipped against both layers, so a small or far
// layer never reads or writes outside a buffer.
#include "image/cg_layer_ops.h"
#include "scene/layer_image.h"
#include "scene/compositor.h"
#include "scene/span_kernels.h"

namespace {

// The overlap of layer 0 placed at (x, y) in layer 1; false when there is
// nothing to draw or a layer has no pixels to read or write.
bool Overlap(const LayerImage* src, const LayerImage* dst, int64_t x, int64_t y, ClipBlitBlock* b) {
  if (!src || !dst || !src->ownedBuffer || !dst->ownedBuffer) return false;
  if (src->width < 1 || src->height < 1 || dst->width < 1 || dst->height < 1) return false;
  *b = ClipBlitBlock{x, y, src->width, src->height, 0, 0, dst->width, dst->height, 0, 0, 0, 0, 0, 0};
  ClipBlitRects(b);
  return b->outWidth > 0 && b->outHeight > 0;
}

template <typename RowFn>
void ForEachRow(LayerImage* src, LayerImage* dst, const ClipBlitBlock& b, RowFn row) {
  size_t bytes = (size_t)b.outWidth * 4u;
  for (int32_t i = 0; i < b.outHeight; ++i) {
    uint8_t* d = (uint8_t*)(dst->ownedBuffer + (size_t)(b.outDestY + i) * (size_t)dst->width + (size_t)b.outDestX);
    const uint8_t* s =
        (const uint8_t*)(src->ownedBuffer + (size_t)(b.outSourceY + i) * (size_t)src->width + (size_t)b.outSourceX);
    row(d, s, bytes);
  }
  // The filtered copy holds the old pixels: the compositor rebuilds it.
  FreeFilteredCopy(dst);
}

}  // namespace

int CopyLayerRect(ObjectNode* node0, ObjectNode* node1, int64_t x0, int64_t y0, int64_t, int64_t, int) {
  LayerImage* src = LayerOf(node0);
  LayerImage* dst = LayerOf(node1);
  if (!src || !dst || src->opacity == 0) return 0;
  dst->hasTransparency = 1;
  ClipBlitBlock b;
  if (!Overlap(src, dst, x0, y0, &b)) return 0;
  int32_t a = src->opacity;
  if (a >= 256)
    ForEachRow(src, dst, b, [](uint8_t* d, const uint8_t* s, size_t n) { g_SpanKernelTable.over(d, s, n); });
  else
    ForEachRow(src, dst, b, [a](uint8_t* d, const uint8_t* s, size_t n) { g_SpanKernelTable.overOpacity(d, s, a, n); });
  return 0;
}

int CompositeLayerAlpha(ObjectNode* node0, ObjectNode* node1, int64_t x0, int64_t y0, int64_t, int64_t, int) {
  LayerImage* src = LayerOf(node0);
  LayerImage* dst = LayerOf(node1);
  if (!src || !dst) return 0;
  dst->hasTransparency = 1;
  ClipBlitBlock b;
  if (!Overlap(src, dst, x0, y0, &b)) return 0;
  int32_t a = dst->opacity, s0 = src->opacity;
  if (s0 >= 256)
    ForEachRow(src, dst, b, [a](uint8_t* d, const uint8_t* s, size_t n) { g_SpanKernelTable.fadeOver(d, s, a, n); });
  else
    ForEachRow(src, dst, b, [a, s0](uint8_t* d, const uint8_t* s, size_t n) {
      g_SpanKernelTable.fadeOverOpacity(d, s, a, s0, n);
    });
  return 0;
}

int CompositeLayerMasked(ObjectNode* node0, ObjectNode* node1, ObjectNode* node2, int64_t x0, int64_t y0, int64_t,
                         int64_t, int64_t p, int) {
  LayerImage* a = LayerOf(node0);
  LayerImage* b = LayerOf(node1);
  LayerImage* dst = LayerOf(node2);
  // The command checks only for layer 1: without the layer written to
  // there is nothing to do.
  if (!a || !dst) return 0;
  dst->hasTransparency = 1;
  ClipBlitBlock o;
  if (!b || !b->ownedBuffer || !Overlap(a, dst, x0, y0, &o)) return 0;
  // Layer 1 is read at layer 0's positions; where it is smaller the blend
  // stops at its edge instead of reading past its buffer.
  int32_t width = o.outWidth, height = o.outHeight;
  if ((int64_t)b->width - o.outSourceX < width) width = b->width - o.outSourceX;
  if ((int64_t)b->height - o.outSourceY < height) height = b->height - o.outSourceY;
  if (width < 1 || height < 1) return 0;
  uint32_t share = (uint32_t)p;
  int32_t f = (int32_t)(share > 255u ? 255u : share) + 1;
  for (int32_t i = 0; i < height; ++i) {
    size_t sy = (size_t)(o.outSourceY + i);
    const uint8_t* x = (const uint8_t*)(a->ownedBuffer + sy * (size_t)a->width + (size_t)o.outSourceX);
    const uint8_t* y = (const uint8_t*)(b->ownedBuffer + sy * (size_t)b->width + (size_t)o.outSourceX);
    uint8_t* d = (uint8_t*)(dst->ownedBuffer + (size_t)(o.outDestY + i) * (size_t)dst->width + (size_t)o.outDestX);
    g_SpanKernelTable.mix(d, x, y, f, (size_t)width * 4u);
  }
  FreeFilteredCopy(dst);
  return 0;
}

namespace {

// Layer 1's overlap pixel by pixel against layer 0's; keepChanged picks
// which of the two masks is made.
int MaskPixels(ObjectNode* node0, ObjectNode* node1, int64_t x0, int64_t y0, bool keepChanged) {
  LayerImage* src = LayerOf(node0);
  LayerImage* dst = LayerOf(node1);
  if (!src || !dst) return 0;
  dst->hasTransparency = 1;
  ClipBlitBlock b;
  if (!Overlap(src, dst, x0, y0, &b)) return 0;
  for (int32_t i = 0; i < b.outHeight; ++i) {
    uint32_t* d = dst->ownedBuffer + (size_t)(b.outDestY + i) * (size_t)dst->width + (size_t)b.outDestX;
    const uint32_t* s = src->ownedBuffer + (size_t)(b.outSourceY + i) * (size_t)src->width + (size_t)b.outSourceX;
    for (int32_t k = 0; k < b.outWidth; ++k) {
      bool same = d[k] == s[k];
      if (keepChanged) d[k] = same ? 0u : s[k];
      else if (!same) d[k] = 0u;
    }
  }
  FreeFilteredCopy(dst);
  return 0;
}

}  // namespace

int MaskDifferentPixels(ObjectNode* node0, ObjectNode* node1, int64_t x0, int64_t y0, int64_t, int64_t, uint8_t,
                        int) {
  return MaskPixels(node0, node1, x0, y0, true);
}

int MaskEqualPixels(ObjectNode* node0, ObjectNode* node1, int64_t x0, int64_t y0, int64_t, int64_t, uint8_t, int) {
  return MaskPixels(node0, node1, x0, y0, false);
}
