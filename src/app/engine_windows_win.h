// The engine windows: the four EngineWindow records (window 0 is the main
// window, 1..3 sub windows made by the window command), their creation, the
// frame buffers, and the hidden auxiliary window that serves as the menu bar
// in full screen. Only the roof reads these names; the floors below reach
// the main window, the instance and window 0 through their host records.
#pragma once
#include <windows.h>
#include <cstdint>
#include "scene/engine_window_win.h"

constexpr UINT kResetSizeMenuItem = 30001;

extern EngineWindow* g_EngineWindows[kEngineWindowCount];
// -1 no Win32 window, 1 created.
extern int32_t g_WindowExists[kEngineWindowCount];
extern HWND g_MainWindow;
extern HWND g_HelperWindow;
extern int32_t g_MenuBarHeight;
extern HINSTANCE g_Instance;
extern int g_ShowCommand;

int CreateEngineWindows();
// What the floors below ask of the windows, handed over by the wiring: every
// window whose root layer is the node forgets it; window index's cursor in
// logical coordinates and its logical size (false: no such window).
void ForgetWindowRoot(const ObjectNode* node);
bool EngineWindowPoint(int index, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
void InitEngineWindow(EngineWindow* record, int32_t index);
int InitMainWindowRecord(EngineWindow* record, const char* title);
void InitWindowBitmapHeader(EngineWindow* record);
// Sets a window's logical size; window 0's is the screen geometry's logical
// size as well, so the floors below read it there. Every change of a
// window's logical size goes through here.
void SetWindowLogicalSize(EngineWindow* record, int32_t width, int32_t height);
// 0, or 1 when the frame buffer could not be made (after its report).
int AllocWindowScreen(int32_t index, int32_t width, int32_t height);
// 1 created, 0 failed.
int CreateEngineWindow(EngineWindow* record, HINSTANCE instance, int show, const char* className,
                       const char* title);
void SetWindowPosFlags(HWND window, int x, int y);
LONG GetWindowStyle(HWND window);
void SetWindowStyle(HWND window, LONG style);
void SetWindowTopmost(HWND window, HWND insertAfter);
int FlashEngineWindow(HWND window, DWORD timeout, UINT count);
void CreateHelperWindow();
