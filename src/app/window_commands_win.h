// The window commands of the scripts: the window command (slot 105: sub
// windows and their frame buffers, size, title, visibility, z order,
// frame, display mode, root layer, menu bar, shape), the window-hide
// command (slot 106) and the window-information command (slot 107); the
// window shape taken from a layer's image and the drag of a shaped window
// by a click on its non-black pixels.
#pragma once
#include <windows.h>
#include <cstdint>

struct EngineWindow;
struct LayerImage;
struct ObjectNode;

// Command slots.
constexpr int kWindowSlot = 105, kWindowHideSlot = 106, kWindowInfoSlot = 107;

int CmdWindow();
int CmdWindowHide();
int CmdWindowInfo();

// 0; -1 when the DIB or the region could not be made (the window keeps its
// previous region).
int SetWindowShapeFromLayer(HWND window, const LayerImage* image);
// The region of every non-black pixel of a top-down 32-bit DIB section, or
// null (more than the rectangle limit, or no memory).
HRGN BuildRegionFromAlpha(HBITMAP dib, int32_t width, int32_t height);
void DeleteShapeDib();

// WM_LBUTTONDOWN of an engine window: a click on a non-black pixel of the
// shape-drag layer records the drag request.
void OnShapeClick(EngineWindow* record, LPARAM lParam);
// The frame's input poll: a pending request starts the system's drag.
void RunShapeDragRequest();
// A layer node going away stops being the shape-drag layer.
void ForgetShapeDragLayer(const ObjectNode* node);
