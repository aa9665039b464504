// The CPU compositor's tree walk (see compositor.h): the dirty area of each
// level, the opaque cover, the clearing of the area, the geometry of every
// blit, masks and colour filters, and the hand-over of each blend to the
// drawing workers (in window mode through the frame's draw list).
#include "scene/compositor.h"
#include <cstring>
#include "core/error_report.h"
#include "core/frame_state.h"
#include "scene/layer_image.h"
#include "scene/colour_filters.h"
#include "scene/dirty_regions.h"
#include "core/object_path.h"
#include "scene/object_tree.h"

namespace {

constexpr int64_t kInt64Max = INT64_MAX;
constexpr int64_t kInt64Min = INT64_MIN;

// Positions are any signed 64-bit numbers; sums saturate instead of wrapping,
// so a far-away layer stays far away.
int64_t SatAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kInt64Max : kInt64Min;
  return r;
}
int64_t SatSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kInt64Max : kInt64Min;
  return r;
}
int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }
int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }

DirtyRect Intersect(const DirtyRect& a, const DirtyRect& b) {
  return DirtyRect{Max64(a.x0, b.x0), Max64(a.y0, b.y0), Min64(a.x1, b.x1), Min64(a.y1, b.y1)};
}

DirtyRect WholeImage(const LayerImage* r) { return DirtyRect{0, 0, (int64_t)r->width - 1, (int64_t)r->height - 1}; }

// A rectangle moved by (-dx, -dy): a parent's area seen from a child at (dx, dy).
DirtyRect IntoChild(const DirtyRect& a, int64_t dx, int64_t dy) {
  return DirtyRect{SatSub(a.x0, dx), SatSub(a.y0, dy), SatSub(a.x1, dx), SatSub(a.y1, dy)};
}

// One axis of ClipBlitRects, all in 64 bits.
void ClipAxis(int64_t x, int32_t sourceSize, int64_t left, int32_t clipSize, int32_t* outSource, int32_t* outDest,
              int32_t* outSize) {
  *outSource = *outDest = *outSize = 0;
  if (sourceSize <= 0 || clipSize <= 0) return;
  int64_t right = SatAdd(left, clipSize), end = SatAdd(x, sourceSize);
  int64_t dest = x < left ? left : x;
  int64_t size = SatSub(Min64(end, right), dest);
  if (size <= 0) return;
  int64_t source = dest - x;  // < sourceSize when size > 0
  if (dest < INT32_MIN || dest > INT32_MAX) return;
  *outSource = (int32_t)source;
  *outDest = (int32_t)dest;
  *outSize = (int32_t)size;
}

struct Walk {
  bool windowMode;
  LayerImage* target;  // window mode: the frame
  int64_t frame;
};

bool HasMaskPath(const LayerImage* l) { return l->maskPath && l->maskPath[0] != 0; }

// A child hides everything below it over the area only when it will be
// drawn there opaquely: a leaf of ours with pixels (a group draws its
// children, not its own image, and a textured leaf is not drawn here).
bool CoversArea(const ObjectNode* child, const DirtyRect& area) {
  const LayerImage* l = LayerOf(child);
  if (!l || child->group) return false;
  if (l->visible != 1 || l->blendMode != 0 || l->opacity != 256 || l->hasTransparency != 0) return false;
  if (HasMaskPath(l) && l->maskThreshold != 256) return false;
  if (l->textureKind != 0 || !l->pixels || l->width <= 0 || l->height <= 0) return false;
  return l->x <= area.x0 && l->y <= area.y0 && SatAdd(l->x, (int64_t)l->width - 1) >= area.x1 &&
         SatAdd(l->y, (int64_t)l->height - 1) >= area.y1;
}

// The leaf's mask layer: null for none (no path, not found, no pixels);
// -1 in *status after a blank in the path.
LayerImage* FindMask(const LayerImage* l, int* status) {
  *status = 0;
  if (!HasMaskPath(l)) return nullptr;
  char resolved[kObjectPathMax + 1];
  int r = ResolveObjectPath(resolved, l->maskPath, g_LayerBasePath, 0);
  if (r == -1) {
    *status = -1;
    return nullptr;
  }
  if (r < 0) return nullptr;
  LayerImage* m = LayerOf(FindObjectByPath(g_LayerTree, resolved, 0));
  // A mask without pixels would have the kernels read through null.
  if (!m || !m->pixels) return nullptr;
  return m;
}

// Colour balance, then saturation, built once per frame from the owned
// buffer; a second drawing in the same frame reuses the copy instead of
// filtering it again. 0, or -1 after the buffer's report.
int ApplyFilters(LayerImage* l, int64_t frame) {
  bool balance = l->colourBalance != kNeutralColourBalance;
  bool saturation = l->saturation != kNeutralSaturation;
  if (!balance && !saturation) {
    if (l->filteredCopy && l->pixels == l->filteredCopy && l->ownedBuffer) l->pixels = l->ownedBuffer;
    return 0;
  }
  if (!l->ownedBuffer) return 0;
  if (!l->filteredCopy || l->filteredFrame != frame) {
    bool wasShown = l->pixels == l->filteredCopy;
    uint32_t* buffer = AllocPixelBuffer(l->filteredCopy, l->width, l->height, nullptr);
    l->filteredCopy = buffer;
    if (!buffer) {
      if (wasShown) l->pixels = l->ownedBuffer;
      return -1;
    }
    int32_t w = l->width, h = l->height;
    if (balance) ApplyColourBalance(buffer, l->ownedBuffer, 0, 0, w - 1, h - 1, w, h, w, h, l->colourBalance);
    if (saturation)
      ApplySaturation(buffer, balance ? buffer : l->ownedBuffer, 0, 0, w - 1, h - 1, w, h, w, h, l->saturation);
    l->filteredFrame = frame;
  }
  l->pixels = l->filteredCopy;
  return 0;
}

int Compose(const Walk& walk, ObjectNode* node, int depth, int64_t offsetX, int64_t offsetY, const DirtyRect& clip);

// Draws one leaf (or, in own-image mode, a recomposed group) of the node
// whose area (in the node's coordinates) is being redrawn.
int DrawLeaf(const Walk& walk, ObjectNode* child, LayerImage* r, bool zeroSize, const DirtyRect& area,
             int64_t offsetX, int64_t offsetY) {
  LayerImage* l = LayerOf(child);
  if (!l->visible || l->opacity == 0) return 0;
  if (HasMaskPath(l) && l->maskThreshold == 0) return 0;
  if (l->textureKind != 0) return 0;
  if (l->width <= 0 || l->height <= 0) return 0;
  if (!zeroSize && (l->x > area.x1 || l->y > area.y1 || SatAdd(l->x, l->width) <= area.x0 ||
                    SatAdd(l->y, l->height) <= area.y0))
    return 0;
  if (IsEmptyDirtyRect(area)) return 0;
  // The part of the leaf inside the area, in the node's coordinates.
  ClipBlitBlock first{};
  first.x = l->x;
  first.y = l->y;
  first.sourceWidth = l->width;
  first.sourceHeight = l->height;
  first.clipLeft = area.x0;
  first.clipTop = area.y0;
  first.clipWidth = (int32_t)Min64(SatAdd(SatSub(area.x1, area.x0), 1), INT32_MAX);
  first.clipHeight = (int32_t)Min64(SatAdd(SatSub(area.y1, area.y0), 1), INT32_MAX);
  ClipBlitRects(&first);
  if (first.outWidth <= 0 || first.outHeight <= 0) return 0;
  BlendBlock block{first.outSourceX, first.outSourceY, first.outDestX, first.outDestY, first.outWidth,
                   first.outHeight};
  LayerImage* dst = r;
  if (walk.windowMode) {
    // Placed in the window and clipped once more by the frame's dirty area.
    dst = walk.target;
    const DirtyRect& td = walk.target->dirtyRect;
    ClipBlitBlock second{};
    second.x = SatAdd(offsetX, first.outDestX);
    second.y = SatAdd(offsetY, first.outDestY);
    second.sourceWidth = first.outWidth;
    second.sourceHeight = first.outHeight;
    second.clipLeft = td.x0;
    second.clipTop = td.y0;
    second.clipWidth = (int32_t)Min64(SatAdd(SatSub(td.x1, td.x0), 1), INT32_MAX);
    second.clipHeight = (int32_t)Min64(SatAdd(SatSub(td.y1, td.y0), 1), INT32_MAX);
    ClipBlitRects(&second);
    if (second.outWidth <= 0 || second.outHeight <= 0) return 0;
    block = BlendBlock{first.outSourceX + second.outSourceX, first.outSourceY + second.outSourceY,
                       second.outDestX, second.outDestY, second.outWidth, second.outHeight};
  }
  if (!dst->pixels) return 0;
  int status = 0;
  LayerImage* mask = FindMask(l, &status);
  if (status != 0) return -1;
  if (!l->pixels) return 0;
  if (ApplyFilters(l, walk.frame) != 0) return -1;
  if (mask && l->maskThreshold < 256) {
    if (mask->width != l->width || mask->height != l->height) {
      ReportErrorF(100310, 1, child->name ? child->name : "", (int)l->width, (int)l->height, l->maskPath,
                   (int)mask->width, (int)mask->height);
      return -1;
    }
    // The weight table is shared by every masked blend: draw what is queued first.
    FlushDrawList();
    BuildMaskWeightTable(l);
    if (l->hasTransparency)
      PostMaskAlphaBlendBandJobs(dst, l, mask, block);
    else
      PostMaskBlendBandJobs(dst, l, mask, block);
  } else if (walk.windowMode) {
    QueueBlend(dst, l, block);
  } else if (l->hasTransparency) {
    PostAlphaBlendBandJobs(dst, l, block);
  } else {
    PostBlendBandJobs(dst, l, block);
  }
  return 0;
}

int Compose(const Walk& walk, ObjectNode* node, int depth, int64_t offsetX, int64_t offsetY, const DirtyRect& clip) {
  LayerImage* r = LayerOf(node);
  if (!r) return 0;
  bool zeroSize = walk.windowMode && (r->width <= 0 || r->height <= 0);
  if (!zeroSize && !r->pixels) return 0;
  r->hasTransparency = walk.windowMode ? 1 : 0;
  bool nested = walk.windowMode && depth > 0;
  if (!zeroSize && !nested && !r->hasDirty) return 0;
  // The area redrawn at this level, in the node's coordinates. Below the
  // window root it is the region the parent hands down: the group's own
  // dirty rectangle only holds its descendants' marks (or an old one), and
  // something outside the group may have changed over it.
  if (!nested && r->ownedBuffer && r->pixels != r->ownedBuffer) {
    // The image is drawn into the owned buffer: a filtered copy shown from
    // an earlier frame would take the drawing and lose it at its next
    // rebuild. The copy is rebuilt from the new image when next shown.
    r->pixels = r->ownedBuffer;
    r->filteredFrame = INT64_MIN;
  }
  DirtyRect area = clip;
  if (!zeroSize) {
    area = Intersect(nested ? clip : Intersect(r->dirtyRect, clip), WholeImage(r));
    // Only the top of a composition keeps the area as its dirty and draw
    // rectangles. A group below keeps its marks: the part of them outside
    // its parent's area (or under a cover that skipped it) is still owed to
    // its own image when the layer command composes it later in the frame.
    if (depth == 0) {
      r->dirtyRect = area;
      UnionDrawRect(r);
    }
  }
  ObjectNode* start = node->firstChild;
  bool covered = false;
  if (!zeroSize && !IsEmptyDirtyRect(area)) {
    for (ObjectNode* c = node->lastChild; c; c = c->prevSibling)
      if (CoversArea(c, area)) {
        start = c;
        covered = true;
        break;
      }
  }
  if (!covered && !nested && area.y0 <= area.y1 && area.x0 <= area.x1) {
    if (walk.windowMode) {
      QueueClearRows(r, (int32_t)area.x0, (int32_t)area.y0, (int32_t)(area.x1 - area.x0 + 1),
                     (int32_t)(area.y1 - area.y0 + 1));
    } else {
      for (int64_t y = area.y0; y <= area.y1; ++y)
      std::memset(r->pixels + (size_t)y * (size_t)r->width + (size_t)area.x0, 0,
                  (size_t)(area.x1 - area.x0 + 1) * 4);
    }
  }
  for (ObjectNode* c = start; c; c = c->nextSibling) {
    LayerImage* l = LayerOf(c);
    if (!l) continue;
    if (c->group) {
      bool childZero = walk.windowMode && (l->width <= 0 || l->height <= 0);
      // The region handed down, in the child's coordinates. A zero-size
      // group adds no clipping of its own but keeps its parent's.
      DirtyRect region = IntoChild(area, l->x, l->y);
      if (!childZero) region = Intersect(region, WholeImage(l));
      if (walk.windowMode) {
        if (!IsEmptyDirtyRect(region))
          Compose(walk, c, depth + 1, SatAdd(offsetX, l->x), SatAdd(offsetY, l->y), region);
        continue;
      }
      if (Compose(walk, c, depth + 1, SatAdd(offsetX, l->x), SatAdd(offsetY, l->y), region) != 0) return -1;
    }
    if (DrawLeaf(walk, c, r, zeroSize, area, offsetX, offsetY) != 0) return -1;
  }
  return 0;
}

}  // namespace

void ClipBlitRects(ClipBlitBlock* b) {
  ClipAxis(b->x, b->sourceWidth, b->clipLeft, b->clipWidth, &b->outSourceX, &b->outDestX, &b->outWidth);
  ClipAxis(b->y, b->sourceHeight, b->clipTop, b->clipHeight, &b->outSourceY, &b->outDestY, &b->outHeight);
  if (b->outWidth <= 0 || b->outHeight <= 0) b->outWidth = b->outHeight = 0;
}

int ComposeLayers(ObjectNode* node, int32_t windowIndex, const DirtyRect* clip) {
  LayerImage* r = LayerOf(node);
  if (!r) return 0;
  Walk walk{windowIndex >= 0, nullptr, (int64_t)g_FrameCounter};
  if (walk.windowMode) {
    // The root is the frame: without pixels there is nothing to draw into.
    if (!r->pixels || r->width <= 0 || r->height <= 0) return 0;
    walk.target = r;
  }
  DirtyRect whole = WholeImage(r);
  int result = Compose(walk, node, 0, 0, 0, clip ? *clip : whole);
  FlushDrawList();
  return result;
}

int ComposeWindowFrame(ObjectNode* root, int32_t windowIndex) {
  LayerImage* r = LayerOf(root);
  if (!r) return 0;
  DirtyRect whole = WholeImage(r);
  return ComposeLayers(root, windowIndex < 0 ? 0 : windowIndex, &whole);
}

int ComposeLayerImage(ObjectNode* node) {
  LayerImage* r = LayerOf(node);
  if (!r) return 0;
  DirtyRect whole = WholeImage(r);
  return ComposeLayers(node, kOwnImageMode, &whole);
}
