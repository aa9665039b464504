// Dirty regions: every change to a layer marks a rectangle, the marks travel
// up the layer tree translated into each ancestor's coordinates and clipped
// to its image, the dirty pass applies pending visibility and opacity once
// per frame, and the end-of-frame reset clears the marks.
#pragma once
#include <cstdint>
#include "core/dirty_rect.h"

struct ObjectNode;
struct LayerImage;

// Set whenever the dirty pass applies a visibility or opacity change (and by
// other code that changes what the Direct3D frame draws).
extern uint8_t g_SceneChanged;

// 0, or -1 when r lies wholly outside the node's image (r then becomes the
// rejection marker). r is clipped in place.
int AddDirtyRect(ObjectNode* node, DirtyRect* r);
int MarkObjectDirty(ObjectNode* node);
int MarkGroupDirty(ObjectNode* node);
int MarkChildrenDirty(ObjectNode* group);
void UpdateDirtyRegions(ObjectNode* first);
void ResetDirtyRegions(ObjectNode* first);
// Resets one record's per-frame marks (the window frame buffers use it too).
void ResetRecordDirtyState(LayerImage* record);
void UnionDrawRect(LayerImage* record);
