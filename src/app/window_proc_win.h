// The window procedure of every engine window and the state its messages
// latch for the scripts: the last menu choice, key and mouse latches, window
// events, dropped files.
#pragma once
#include <windows.h>
#include <cstdint>
#include "core/window_events.h"

struct EngineWindow;

extern uint8_t g_MouseMovedLatch;
extern int16_t g_WheelDelta;
extern uint8_t g_TouchFlag;
extern uint8_t g_QuitConfirmOpen;
extern uint8_t g_ModalBoxOpen;
extern uint8_t g_RestoreRequest;
extern uint8_t g_ForceDeviceReset;
// The monitor holding window 0 (left, top, width, height; its size is also
// the desktop size) and its display device's index.
extern int32_t g_MonitorRect[4];
extern int32_t g_DisplayDeviceIndex;
// Set once a window's destruction has posted the quit: the main loop ends on
// it even when a modal loop of the system took the WM_QUIT for itself.
extern uint8_t g_QuitPosted;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DispatchWindowMessage(EngineWindow* record, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void RedrawWindowNow(EngineWindow* record);
void GetFrameSizeForStyle(HWND window, int32_t* frameW, int32_t* frameH);
bool ShouldSkipErase();
// WM_MOVE's tracking of the monitor under window 0's centre.
void TrackMainWindowMonitor();
// Adds or removes window 0's resizable frame; the next WM_SIZE recentres
// the window by half the change of the frame.
void ReframeMainWindow(bool thickFrame);
