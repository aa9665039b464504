// The PNG support library KZPNG.DLL, bound at start-up and released with
// the other support libraries (app/support_dlls_win.h).
#pragma once
#include <windows.h>

extern HMODULE g_PngDll;

// Ordinals 1-3 into the reader's entries (image/image_dlls.h); ordinal 4,
// the writer entry, is bound too and tested by the writer before use. Shows
// its boxes for a missing library or entry and goes on.
void BindPngDll();
