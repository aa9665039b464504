// The input-settings command (slot 49: keyboard, joystick and mouse input
// switches) and the mouse command (slot 69: cursor mode, auto-hide delay
// and wake switches, cursor placement in logical coordinates, a standard
// cursor shape or one made from a layer). The Win32 side of the cursor is
// reached through g_CursorPlatform, which the program installs.
#pragma once
#include <cstdint>

struct ObjectNode;

// Command slots.
constexpr int kInputSettingsSlot = 49, kMouseSlot = 69;

int CmdInputSettings();
int CmdMouse();

struct CursorPlatform {
  // Moves the cursor to a client position of window 0; a coordinate whose
  // flag is false stays where the cursor is.
  void (*moveToClient)(int32_t x, int32_t y, bool haveX, bool haveY);
  // Sets a standard shape (1 I-beam .. 13 help, other values the arrow) as
  // the main window's class cursor and the current cursor.
  void (*setStandard)(int64_t shape);
  // Makes a cursor from the layer's image with the hotspot and sets it the
  // same way; 0, or -1 when no cursor was made (the old one stays).
  int (*setFromLayer)(ObjectNode* layer, int32_t hotspotX, int32_t hotspotY);
};
extern CursorPlatform g_CursorPlatform;

// The presentation of window 0 the cursor placement maps through: offset
// and size of the picture in the client area, and the logical size.
struct PresentationGeometry {
  int32_t offsetX, offsetY, width, height, logicalW, logicalH;
};
extern PresentationGeometry (*g_PresentationGeometryHook)();

// Copies a layer's pixels into a top-down 32-bit cursor image of exactly
// width × height; false when the layer has no image of that size.
bool CopyLayerCursorPixels(const ObjectNode* layer, int32_t width, int32_t height, uint32_t* out);
