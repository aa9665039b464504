// Trimming and margins. Both read layer 0's drawn pixels (DrawnPixels: the
// colour-filtered copy while the layer shows one) with its width as stride
// and either install a new buffer in the target or, for a trim into a layer
// 1 of exactly the trimmed size, write layer 1's pixels in place.
#include "image/cg_canvas_ops.h"
#include <algorithm>
#include <cstring>
#include "core/error_report.h"
#include "scene/layer_image.h"
#include "scene/compositor.h"
#include "scene/dirty_regions.h"

namespace {

bool HasPixels(const LayerImage* r) { return r && r->ownedBuffer && r->width >= 1 && r->height >= 1; }

// A side out of the 32-bit range still shows as a number in the message.
int32_t Shown(int64_t v) { return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : (int32_t)v); }

// Layer 0's image placed at (left, top) in the canvas; what falls outside
// is cut off.
void CopyIntoCanvas(const LayerImage* src, uint32_t* canvas, int32_t width, int32_t height, int64_t left,
                    int64_t top) {
  ClipBlitBlock b{left, top, src->width, src->height, 0, 0, width, height, 0, 0, 0, 0, 0, 0};
  ClipBlitRects(&b);
  if (b.outWidth < 1 || b.outHeight < 1) return;
  const uint32_t* drawn = DrawnPixels(src);
  for (int32_t i = 0; i < b.outHeight; ++i)
    std::memcpy(canvas + (size_t)(b.outDestY + i) * (size_t)width + (size_t)b.outDestX,
                drawn + (size_t)(b.outSourceY + i) * (size_t)src->width + (size_t)b.outSourceX,
                (size_t)b.outWidth * 4u);
}

}  // namespace

int AutoTrimLayer(ObjectNode* node0, ObjectNode* node1, int n, uint8_t sideMask, uint8_t threshold) {
  ObjectNode* target = n > 0 ? node1 : node0;
  LayerImage* src = LayerOf(node0);
  LayerImage* t = LayerOf(target);
  if (!src || !t) return 0;
  MarkObjectDirty(target);
  if (!HasPixels(src)) return 0;

  const int32_t width = src->width, height = src->height;
  const uint32_t* drawn = DrawnPixels(src);
  const int32_t limit = (int8_t)threshold;
  int32_t minX = -1, maxX = -1, minY = -1, maxY = -1;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = drawn + (size_t)y * (size_t)width;
    for (int32_t x = 0; x < width; ++x) {
      if ((int32_t)(row[x] >> 24) <= limit) continue;
      if (minY < 0) minY = y;
      maxY = y;
      if (minX < 0 || x < minX) minX = x;
      if (x > maxX) maxX = x;
    }
  }
  int32_t left = (sideMask & 2) ? minX : 0;
  int32_t right = (sideMask & 1) ? maxX : width - 1;
  int32_t top = (sideMask & 8) ? minY : 0;
  int32_t bottom = (sideMask & 4) ? maxY : height - 1;
  // A side to be cut with nothing above the threshold has no edge: the
  // image stays as it is rather than being cut at row or column -1.
  if (left < 0 || right < 0 || top < 0 || bottom < 0) return 0;

  const int32_t w = right - left + 1, h = bottom - top + 1;
  bool inPlace = n > 0 && t->ownedBuffer && t->width == w && t->height == h;
  uint32_t* out = inPlace ? t->ownedBuffer : AllocPixelBuffer(nullptr, w, h, nullptr);
  if (!out) return -1;
  t->hasTransparency = src->hasTransparency;
  // memmove: layer 1 may share layer 0's record, and then the box is the
  // whole image copied onto itself.
  for (int32_t y = 0; y < h; ++y)
    std::memmove(out + (size_t)y * (size_t)w, drawn + (size_t)(top + y) * (size_t)width + (size_t)left,
                 (size_t)w * 4u);
  if (inPlace)
    FreeFilteredCopy(t);
  else
    InstallImageBuffer(t, out, w, h);
  MarkObjectDirty(target);
  return 0;
}

int ResizeCanvasMargins(ObjectNode* node0, ObjectNode* node1, int n, int64_t left, int64_t right, int64_t top,
                        int64_t bottom) {
  ObjectNode* target = n > 0 ? node1 : node0;
  LayerImage* src = LayerOf(node0);
  LayerImage* t = LayerOf(target);
  if (!src || !t) return 0;
  MarkObjectDirty(target);
  if (!HasPixels(src)) return 0;

  const int64_t width = left + src->width + right, height = top + src->height + bottom;
  if (width < 1 || height < 1) {
    ShowMessageF("", "リサイズ後のサイズが不正です。");
    return -1;
  }
  // The height is held to the same limit as the width: a canvas taller than
  // any image would overflow the buffer size.
  if (width > kImageSizeMax || height > kImageSizeMax) {
    ShowMessageF("", "ＣＧサイズが大きすぎます。X=%d, Y=%d", Shown(width), Shown(height));
    ReportError(100010, 1);
    return -1;
  }
  uint32_t* canvas = AllocPixelBuffer(nullptr, (int32_t)width, (int32_t)height, nullptr);
  if (!canvas) return -1;
  std::fill(canvas, canvas + (size_t)width * (size_t)height, kTransparentPixel);
  uint8_t transparent = (left <= 0 && right <= 0 && top <= 0 && bottom <= 0) ? src->hasTransparency : 1;
  CopyIntoCanvas(src, canvas, (int32_t)width, (int32_t)height, left, top);
  t->hasTransparency = transparent;
  InstallImageBuffer(t, canvas, (int32_t)width, (int32_t)height);
  MarkObjectDirty(target);
  return 0;
}
