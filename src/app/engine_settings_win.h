// The window side of the engine-settings command: whether the main window
// is active, and the change of the logical screen size with its buffers.
#pragma once
#include <windows.h>

struct EngineWindow;

// Paints the whole client area of the window black (a 1 × 1 black DIB
// stretched over the client size); the record's bitmap info keeps 1 × 1
// until the next presentation sets it.
void RepaintScreenGdi(EngineWindow* record);
// Binds g_EngineSettingsPlatform to the engine windows.
void InstallEngineSettingsPlatform();
