// Cursors of the mouse command on Win32 (see vm/input_commands.h).
#pragma once
#include <windows.h>
#include <cstdint>
#include "scene/layer_image.h"
#include "vm/vm_host.h"

// A cursor from the layer's image, which must be exactly width × height
// (else the "CURSOR ERR." box and null); null after the box of a failed
// bitmap or cursor creation.
HCURSOR MakeCursorFromLayer(HWND window, ObjectNode* layer, int32_t width, int32_t height, int32_t hotspotX,
                            int32_t hotspotY);
// The script machine's cursor platform (vm/vm_host.h), handed over by the
// wiring: the cursor moved to a client position of window 0, a standard
// shape or one made from a layer, the system cursor shown or hidden, and
// window 0's presentation geometry.
void MoveCursorToClient(int32_t x, int32_t y, bool haveX, bool haveY);
void SetStandardCursor(int64_t shape);
int SetCursorFromLayer(ObjectNode* layer, int32_t hotspotX, int32_t hotspotY);
void ShowSystemCursor(bool show);
PresentationGeometry Window0PresentationGeometry();
