// Swapping two layers: each takes the other's place in the drawing order
// and the other's name, and, by mode, its position and drawing properties.
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"
#include "scene/object_tree.h"

template <typename T>
static void Exchange(T& a, T& b) {
  T t = a;
  a = b;
  b = t;
}

int SwapLayers(ObjectNode* a, ObjectNode* b, int mode) {
  if (!a || !b || a == b) return 0;
  MarkObjectDirty(a);
  MarkObjectDirty(b);
  SwapObjectZ(a, b);
  // The key index holds the old keys: take both entries out, exchange the
  // names and put them back under the new keys. Each node keeps its own
  // group flag in its key, so a group stays a group under its new name.
  ObjectNode* pa = a->parent;
  ObjectNode* pb = b->parent;
  RemoveChildFromIndex(pa, a);
  RemoveChildFromIndex(pb, b);
  Exchange(a->name, b->name);
  Exchange(a->nameLength, b->nameLength);
  a->nameKey = ObjectNameKey(a->name, a->nameLength, a->group);
  b->nameKey = ObjectNameKey(b->name, b->nameLength, b->group);
  if (pa) IndexChildNode(pa, a);
  if (pb) IndexChildNode(pb, b);

  LayerImage* ra = LayerOf(a);
  LayerImage* rb = LayerOf(b);
  if ((mode == 1 || mode == 2) && ra && rb && ra != rb) {
    Exchange(ra->x, rb->x);
    Exchange(ra->y, rb->y);
    // The hundredths follow the pixels, or the Direct3D drawing would place
    // the layers where they were before.
    Exchange(ra->xHundredths, rb->xHundredths);
    Exchange(ra->yHundredths, rb->yHundredths);
    if (mode == 2) {
      Exchange(ra->visible, rb->visible);
      Exchange(ra->opacity, rb->opacity);
      Exchange(ra->maskThreshold, rb->maskThreshold);
      Exchange(ra->maskSoftness, rb->maskSoftness);
      Exchange(ra->blendMode, rb->blendMode);
    }
    // The layers now cover each other's places with their own sizes.
    MarkObjectDirty(a);
    MarkObjectDirty(b);
  }
  return 0;
}
