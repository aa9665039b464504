// Binding of the support libraries at start-up: KZZLB.DLL (zlib, by ordinal),
// KZPNG.DLL (PNG reading, by ordinal), KZSNP.DLL (Snappy, by name) and the
// touch library kztch.dll; and their release at shutdown.
#pragma once
#include <windows.h>
#include <cstdint>

extern HMODULE g_ZlibDll, g_PngDll, g_SnappyDll, g_TouchDll;

// Each shows its boxes for a missing library or entry and goes on.
void BindZlibDll();
// Ordinals 1-3 into the reader's entries (image/image_dlls.h); ordinal 4,
// the writer entry, is bound too and tested by the writer before use.
void BindPngDll();
// Returns true when KZSNP.DLL loaded.
bool BindSnappyDll();
// Loads kztch.dll silently and registers the main window for touch input.
void BindTouchDll(HWND mainWindow);
// kztch.dll, KZSNP.DLL, KZPNG.DLL, KZZLB.DLL, in this order.
void FreeSupportDlls();
