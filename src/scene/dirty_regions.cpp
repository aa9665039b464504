// Dirty regions of the layer tree: one bounding box per layer and frame.
// Marks are moved into each ancestor's coordinates with saturating 64-bit
// arithmetic, so that a script's extreme position can never wrap a
// rectangle around to the other side of an image.
#include "scene/dirty_regions.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include <algorithm>
#include <limits>

uint8_t g_SceneChanged = 0;

namespace {
// A sum overflows only when both terms have the same sign, so the sign of b alone tells which
// limit to stop at.
int64_t SatAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

// Takes r from the layer's own coordinates into its parent's: columns 0..9 of a layer at x 5
// become 5..14.
void MoveRect(DirtyRect* r, const LayerImage* by) {
  r->x0 = SatAdd(r->x0, by->x);
  r->x1 = SatAdd(r->x1, by->x);
  r->y0 = SatAdd(r->y0, by->y);
  r->y1 = SatAdd(r->y1, by->y);
}

bool Drawable(const LayerImage* c) {
  if (!c->visible || c->opacity == 0 || c->textureKind != 0) return false;
  // A masked layer whose mask level is 0 is never drawn.
  if (c->maskPath && c->maskPath[0] && c->maskThreshold == 0) return false;
  return true;
}
}  // namespace

// r is inclusive and in the node's own coordinates. Because it is clipped in place, a caller
// climbing the tree carries on only the part inside this image: with a width of 100, columns
// -5..120 go on as 0..99.
int AddDirtyRect(ObjectNode* node, DirtyRect* r) {
  LayerImage* rec = LayerOf(node);
  if (!rec) return -1;
  int64_t w = rec->width, h = rec->height;
  // A node with zero width or height has no image to clip to, so its mark is kept and handed on
  // unclipped.
  if (w != 0 && h != 0) {
    if (r->x0 >= w || r->y0 >= h || r->x1 < 0 || r->y1 < 0) {
      r->x0 = r->y0 = r->x1 = r->y1 = kDirtyRejected;
      return -1;
    }
    if (r->x0 < 0) r->x0 = 0;
    if (r->y0 < 0) r->y0 = 0;
    if (r->x1 > w - 1) r->x1 = w - 1;
    if (r->y1 > h - 1) r->y1 = h - 1;
  }
  rec->needsRedraw = 1;
  // The first mark after a reset replaces the rectangle and later ones widen it, so dirtyCount
  // does not count every mark.
  if (rec->dirtyCount == 0 || !rec->hasDirty) {
    rec->dirtyRect = *r;
    rec->hasDirty = 1;
    ++rec->dirtyCount;
  } else {
    DirtyRect& d = rec->dirtyRect;
    d.x0 = std::min(d.x0, r->x0);
    d.y0 = std::min(d.y0, r->y0);
    d.x1 = std::max(d.x1, r->x1);
    d.y1 = std::max(d.y1, r->y1);
  }
  return 0;
}

int MarkObjectDirty(ObjectNode* node) {
  LayerImage* rec = LayerOf(node);
  if (!rec) return -1;
  DirtyRect r{0, 0, (int64_t)rec->width - 1, (int64_t)rec->height - 1};
  // The node's own record gets no mark here, only those of its ancestors. The rectangle is moved
  // by a layer's position before it is added to the parent, and the climb stops below g_LayerTree.
  for (ObjectNode* cur = node; cur->parent && cur->parent != g_LayerTree; cur = cur->parent) {
    LayerImage* c = LayerOf(cur);
    if (!c || !LayerOf(cur->parent)) break;
    MoveRect(&r, c);
    AddDirtyRect(cur->parent, &r);
  }
  return 0;
}

int MarkChildrenDirty(ObjectNode* group) {
  if (!group) return -1;
  for (ObjectNode* c = group->firstChild; c; c = c->nextSibling) {
    LayerImage* rec = LayerOf(c);
    if (!rec) continue;
    if (c->group) {
      MarkChildrenDirty(c);
      continue;
    }
    if (!Drawable(rec)) continue;
    DirtyRect r{rec->x, rec->y, SatAdd(rec->x, (int64_t)rec->width - 1), SatAdd(rec->y, (int64_t)rec->height - 1)};
    AddDirtyRect(group, &r);
  }
  return 0;
}

int MarkGroupDirty(ObjectNode* node) {
  LayerImage* rec = LayerOf(node);
  if (!rec) return -1;
  MarkChildrenDirty(node);
  DirtyRect r = rec->dirtyRect;
  // Marks first and moves afterwards, the reverse of MarkObjectDirty, because r starts as the
  // group's dirty rectangle and is already in the group's coordinates.
  for (ObjectNode* cur = node; cur && cur != g_LayerTree; cur = cur->parent) {
    LayerImage* c = LayerOf(cur);
    if (!c) break;
    AddDirtyRect(cur, &r);
    MoveRect(&r, c);
  }
  return 0;
}

void UpdateDirtyRegions(ObjectNode* first) {
  for (ObjectNode* n = first; n; n = n->nextSibling) {
    LayerImage* rec = LayerOf(n);
    if (rec) {
      bool changed = false;
      if (rec->pendingVisibleFlag) {
        rec->pendingVisibleFlag = 0;
        if (rec->pendingVisible != rec->visible) {
          rec->visible = rec->pendingVisible;
          changed = true;
        }
      }
      if (rec->pendingOpacityFlag) {
        rec->pendingOpacityFlag = 0;
        if (rec->pendingOpacity != rec->opacity) {
          rec->opacity = rec->pendingOpacity;
          changed = true;
        }
      }
      if (changed) {
        g_SceneChanged = 1;
        if (n->group)
          MarkGroupDirty(n);
        else
          MarkObjectDirty(n);
      }
    }
    // The descent comes after the group's own change is applied and marked. A group without a
    // record still has its children visited.
    if (n->group) UpdateDirtyRegions(n->firstChild);
  }
}

void ResetRecordDirtyState(LayerImage* rec) {
  if (!rec) return;
  // The count is saved before it is cleared. dirtyRect keeps its old value, which is harmless to
  // AddDirtyRect because hasDirty at 0 makes it overwrite the rectangle.
  rec->prevDirtyCount = rec->dirtyCount;
  rec->dirtyCount = 0;
  rec->needsRedraw = 0;
  rec->hasDirty = 0;
  rec->drawRect = EmptyDirtyRect();
}

void ResetDirtyRegions(ObjectNode* first) {
  for (ObjectNode* n = first; n; n = n->nextSibling) {
    if (!n->group) continue;
    ResetRecordDirtyState(LayerOf(n));
    ResetDirtyRegions(n->firstChild);
  }
}

void UnionDrawRect(LayerImage* rec) {
  DirtyRect& d = rec->drawRect;
  const DirtyRect& s = rec->dirtyRect;
  d.x0 = std::min(d.x0, s.x0);
  d.y0 = std::min(d.y0, s.y0);
  d.x1 = std::max(d.x1, s.x1);
  d.y1 = std::max(d.y1, s.y1);
  // fullRedraw is a one-time request: it replaces the union with the whole image and is used up by
  // this call.
  if (rec->fullRedraw) {
    rec->fullRedraw = 0;
    d = DirtyRect{0, 0, (int64_t)rec->width - 1, (int64_t)rec->height - 1};
  }
}
