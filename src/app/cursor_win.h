// Cursors of the mouse command on Win32 (see vm/input_commands.h).
#pragma once
#include <windows.h>
#include <cstdint>
#include "scene/layer_image.h"

// A cursor from the layer's image, which must be exactly width × height
// (else the "CURSOR ERR." box and null); null after the box of a failed
// bitmap or cursor creation.
HCURSOR MakeCursorFromLayer(HWND window, ObjectNode* layer, int32_t width, int32_t height, int32_t hotspotX,
                            int32_t hotspotY);
// Binds g_CursorPlatform and the presentation geometry to the above.
void InstallCursorPlatform();
