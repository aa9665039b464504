/*
 * Hangs an item record, with its own bounded copy of the text, on a menu-tree node and takes it
 * off again; the node's extension pointer is the owner's handle.
 */
#include "scene/menu_record.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "scene/object_tree.h"
#include <cstdlib>
#include <cstring>

MenuItemRecord* AttachMenuRecord(ObjectNode* node, const char* text) {
  if (!node) return nullptr;
  MenuItemRecord* r = (MenuItemRecord*)calloc(1, sizeof(MenuItemRecord));
  char* buffer = (char*)calloc(1, kMenuTextSize);
  // Either allocation may have failed alone, and free accepts the null one.
  if (!r || !buffer) {
    free(r);
    free(buffer);
    ReportError(100010, 1);
    return nullptr;
  }
  CopySjis(buffer, kMenuTextSize, text ? text : "");
  r->text = buffer;
  r->visible = 1;
  r->enabled = 256;
  node->extension = r;
  return r;
}

void FreeMenuRecord(ObjectNode* node) {
  if (!node || !node->extension) return;
  MenuItemRecord* r = (MenuItemRecord*)node->extension;
  free(r->text);
  free(r);
  node->extension = nullptr;
}
