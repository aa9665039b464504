// The Flash host's Win32 side: the "kz_fls" class that start-up registers
// with the engine's windows, and the control operations over ATL.
#pragma once
#include <windows.h>
#include <cstdint>

// windowName is the instance name, which every Flash window carries.
void RegisterFlashWindowClass(HINSTANCE instance, const char* windowName);
// The total frames of the movie at path, or 0 when atl.dll or the control
// is missing or refuses.
int32_t CreateFlashControl(HWND window, const wchar_t* path);
void ReleaseFlashControl();
int32_t GetFlashCurrentFrame();
int IsFlashPlaying();
