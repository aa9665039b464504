// Binding of the support libraries at start-up: KZZLB.DLL (zlib, by ordinal),
// KZPNG.DLL (PNG reading, by ordinal; the image floor's binding,
// image/png_binding_win.h), KZSNP.DLL (Snappy, by name) and the touch
// library kztch.dll; and their release at shutdown.
#pragma once
#include <windows.h>
#include <cstdint>
#include "image/png_binding_win.h"

extern HMODULE g_ZlibDll, g_SnappyDll, g_TouchDll;

// Each shows its boxes for a missing library or entry and goes on.
void BindZlibDll();
// Returns true when KZSNP.DLL loaded.
bool BindSnappyDll();
// Loads kztch.dll silently and registers the main window for touch input.
void BindTouchDll(HWND mainWindow);
// kztch.dll, KZSNP.DLL, KZPNG.DLL, KZZLB.DLL, in this order.
void FreeSupportDlls();
