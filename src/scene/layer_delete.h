// Destruction of layer nodes: one node, the descendants of a group, or a
// group with everything below it. A node leaves its parent's index and
// child list, every window and capture reference to it is dropped, and its
// record loses one owner (the last owner frees it).
#pragma once
#include "scene/scene_host.h"

struct ObjectNode;
struct LayerImage;

// Marks the area a layer about to be deleted covers in every layer above
// it; for a group, every descendant where it stands as well, since a group
// without a canvas draws its children (canvases included) straight into
// the layers above.
void MarkDeletedLayerDirty(ObjectNode* node, bool group);
// Takes one node out of its tree and frees it; its children must already
// be gone. A null node does nothing.
void DestroyObjectNode(ObjectNode* node);
// Destroys every descendant of the node (deepest first), not the node.
void DeleteObjectChildren(ObjectNode* node);
// The node's descendants, then the node.
void DeleteObjectSubtree(ObjectNode* node);
// Releases the record's image-set attachment; returns the record.
LayerImage* FreeLayerAttachment(LayerImage* record);

// Deleting a layer tells the windows whose root layer it is through
// g_SceneHost.forgetWindowRoot (scene/scene_host.h).
