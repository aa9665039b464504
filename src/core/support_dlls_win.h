// Binding of the support libraries at start-up: KZZLB.DLL (zlib, by ordinal),
// KZPNG.DLL (PNG reading, by ordinal), KZSNP.DLL (Snappy, by name) and the
// touch library kztch.dll; and their release at shutdown.
#pragma once
#include <windows.h>
#include <cstdint>

typedef int(__stdcall* KzPngEntry)();
extern FARPROC g_KzPngPreload;
extern FARPROC g_KzPngLoad;
extern FARPROC g_KzPngEnd;
extern HMODULE g_ZlibDll, g_PngDll, g_SnappyDll, g_TouchDll;

// Each shows its boxes for a missing library or entry and goes on.
void BindZlibDll();
void BindPngDll();
// Returns true when KZSNP.DLL loaded.
bool BindSnappyDll();
// Loads kztch.dll silently and registers the main window for touch input.
void BindTouchDll(HWND mainWindow);
// kztch.dll, KZSNP.DLL, KZPNG.DLL, KZZLB.DLL, in this order.
void FreeSupportDlls();
