// The window side of the engine-settings command: whether the main window
// is active, and the change of the logical screen size with its buffers.
#pragma once
#include <windows.h>
#include <cstdint>

struct EngineWindow;

// Paints the whole client area of the window black (a 1 × 1 black DIB
// stretched over the client size); the record's bitmap info keeps 1 × 1
// until the next presentation sets it.
void RepaintScreenGdi(EngineWindow* record);
// The engine-settings command's window side (vm/vm_host.h), handed over by
// the wiring: whether window 0 is active, and a new logical screen size.
bool Window0Active();
void SetLogicalScreenSize(int32_t width, int32_t height);
