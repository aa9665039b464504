// Layer node destruction.
#include "scene/layer_delete.h"
#include <cstdlib>
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"
#include "scene/gpu_switches.h"
#include "scene/object_tree.h"

LayerImage* FreeLayerAttachment(LayerImage* r) {
  if (!r || !r->imageSet) return r;
  FreeImageSetDescriptor(r->imageSet);
  r->imageSet = nullptr;
  return r;
}

void MarkDeletedLayerDirty(ObjectNode* node, bool group) {
  MarkObjectDirty(node);
  if (!group || !node) return;
  for (ObjectNode* c = node->firstChild; c; c = c->nextSibling) MarkDeletedLayerDirty(c, c->group != 0);
}

void DestroyObjectNode(ObjectNode* node) {
  if (!node) return;
  LayerImage* r = LayerOf(node);
  // Windows compare nodes while the root flag lives on a record that other
  // nodes may share: the windows are scanned for every node, flag or not,
  // so none keeps a node that is about to be freed.
  if (r) r->windowRoot = 0;
  if (g_SceneHost.forgetWindowRoot) g_SceneHost.forgetWindowRoot(node);
  if (g_CaptureLayer == node) g_CaptureLayer = nullptr;
  if (node->parent) {
    RemoveChildFromIndex(node->parent, node);
    UnlinkChild(node->parent, node);
  }
  node->parent = node->prevSibling = node->nextSibling = nullptr;
  // A count already at 0 or below releases nothing: the node only lets go.
  if (r && r->refCount > 0) {
    FreeLayerAttachment(r->refCount == 1 ? r : nullptr);
    ReleaseLayerRecord(r);
  }
  node->extension = nullptr;
  FreeObjectNodeTree(node);
}

void DeleteObjectChildren(ObjectNode* node) {
  if (!node) return;
  ObjectNode* c = node->firstChild;
  while (c) {
    if (c->group) DeleteObjectChildren(c);
    ObjectNode* next = c->nextSibling;
    DestroyObjectNode(c);
    c = next;
  }
}

void DeleteObjectSubtree(ObjectNode* node) {
  DeleteObjectChildren(node);
  DestroyObjectNode(node);
}
