#include "scene/standing_records.h"
#include "core/error_report.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"
#include "scene/menu_record.h"
#include "scene/object_tree.h"
#include <cstdlib>
#include <cstring>

int AttachStandingLayerRecords(ObjectNode* root, ObjectNode* w0) {
  int32_t w = g_ScreenGeometry.logicalWidth, h = g_ScreenGeometry.logicalHeight;
  // The root's record only carries the window's size: no pixels, no paths.
  LayerImage* top = (LayerImage*)calloc(1, sizeof(LayerImage));
  if (!top) {
    ReportError(100010, 1);
    return 1;
  }
  top->width = top->bufferWidth = w;
  top->height = top->bufferHeight = h;
  root->extension = top;

  LayerImage* r = AttachNewLayerRecord(w0);
  if (!r) return 1;
  r->width = r->bufferWidth = w;
  r->height = r->bufferHeight = h;
  if (w <= 0 || h <= 0) return 0;  // no window yet (tests without one)
  uint32_t* buffer = ReallocLayerPixels(r->ownedBuffer, w, h);
  r->ownedBuffer = r->pixels = buffer;
  if (!buffer) return 1;
  memset(buffer, 0, (size_t)w * 4u * (size_t)h);
  r->hasDirty = 1;
  r->fullRedraw = 1;
  r->dirtyRect = DirtyRect{0, 0, (int64_t)w - 1, (int64_t)h - 1};
  MarkGroupDirty(w0);
  return 0;
}

int AttachStandingMenuRecords(ObjectNode* root, ObjectNode* m0) {
  MenuItemRecord* top = (MenuItemRecord*)calloc(1, sizeof(MenuItemRecord));
  if (!top) {
    ReportError(100010, 1);
    return 1;
  }
  root->extension = top;  // no text: the root is never shown as an item
  return AttachMenuRecord(m0, "M0") ? 0 : 1;
}
