// The input-settings command (slot 49: keyboard, joystick and mouse input
// switches) and the mouse command (slot 69: cursor mode, auto-hide delay
// and wake switches, cursor placement in logical coordinates, a standard
// cursor shape or one made from a layer). The Win32 side of the cursor is
// reached through g_VmHost.cursor and its presentation geometry.
#pragma once
#include <cstdint>
#include "vm/vm_host.h"

struct ObjectNode;

// Command slots.
constexpr int kInputSettingsSlot = 49, kMouseSlot = 69;

int CmdInputSettings();
int CmdMouse();

// Copies a layer's pixels into a top-down 32-bit cursor image of exactly
// width × height; false when the layer has no image of that size.
bool CopyLayerCursorPixels(const ObjectNode* layer, int32_t width, int32_t height, uint32_t* out);
