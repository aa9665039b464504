// The record of a menu-tree node: the item text and the state the menu
// builders read (visible, enabled, checked, identifier).
#pragma once
#include <cstdint>

struct ObjectNode;

constexpr int32_t kMenuTextSize = 261;

struct MenuItemRecord {
  char* text;          // kMenuTextSize bytes; an empty text makes a separator
  uint8_t visible;     // 1 by default; 0 leaves the item out of built menus
  int16_t enabled;     // 256 by default; 0 shows the item disabled
  uint8_t checked;     // 1 shows a check mark
  int64_t identifier;  // the item's command identifier
};
static_assert(sizeof(MenuItemRecord) == 24, "the menu record is 24 bytes on both targets");

// Allocates the record and its text buffer (the text is cut to fit), sets
// visible 1 and enabled 256 and hangs it on the node. Null for a null node;
// out of memory: error 100010 (fatal) and null, the node left as it was.
MenuItemRecord* AttachMenuRecord(ObjectNode* node, const char* text);
// Frees a node's menu record and its text (nothing when there is none).
void FreeMenuRecord(ObjectNode* node);
