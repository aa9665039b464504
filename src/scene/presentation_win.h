// Window presentation: each frame the frame step asks every window to
// repaint what its compositor drew, and the paint handler copies that part
// of the window's frame (the root layer's image) to the window with
// StretchDIBits, scaling the whole frame in software first when it is shown
// at another size. A blank window (not shown, no root layer or frame
// buffer, an invisible root) is painted black every frame.
#pragma once
#include <windows.h>
#include <cstdint>

struct EngineWindow;
struct LayerImage;

// Called by the frame step for each window after drawing and before the
// dirty regions are reset; returns the stop flag.
int8_t RequestWindowPaint(EngineWindow* record);
// Shows the window's present rectangle of frame on dc, then empties it.
void PresentWindow(EngineWindow* record, LayerImage* frame, HDC dc);
// WM_PAINT: what the system asks to repaint joins the present rectangle,
// which is then shown.
void PaintWindow(EngineWindow* record, HWND window);
// The whole frame at once (activation).
void PresentWholeWindow(EngineWindow* record);
