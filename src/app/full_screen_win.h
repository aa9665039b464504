// Full screen and back on the monitor that holds the main window: the
// display-mode change through GDI, the borderless popup covering the
// monitor, the presentation size by the scaling mode, the placements of
// the other programs' windows around the change, and the centring offset
// of the picture that the input mapping and the cursor placement use.
#pragma once
#include <windows.h>
#include <cstdint>

struct EngineWindow;

// 0 when already in that mode (1 full screen, other values windowed); 1
// after switching (a failed change has gone back to windowed mode).
int SwitchDisplayMode(int mode);
int EnterFullScreen(EngineWindow* record);
int LeaveFullScreen(EngineWindow* record);
// 0; -1 when no mode of the client size exists or the change failed.
int EnterFullScreenGdi(EngineWindow* record, const char* device);
int LeaveFullScreenGdi(EngineWindow* record);
// The device name of the monitor under the window's centre (empty when
// none is found) into name[32]; stores the monitor rectangle. False when
// no monitor was found.
bool FindWindowDisplayDevice(HWND window, char* name);
// Recomputes the presentation size for the logical and client sizes and
// reallocates the presentation buffer when it changed. 0.
int ResizeScreenBuffer(int32_t lw, int32_t lh, int32_t cw, int32_t ch);
void RefreshWindowFrame(HWND window);
void SaveOtherWindows();
void RestoreOtherWindows();
// The offset of window 0's picture in its client area: centred in full
// screen and while maximised, 0 otherwise.
void MainPresentationOffset(int32_t* ox, int32_t* oy);
