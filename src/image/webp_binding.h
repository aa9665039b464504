// The WebP support library KZWBP.DLL, bound at start-up.
#pragma once

// Loads KZWBP.DLL by name; when it loads, binds ordinals 1 to 4 and sets
// g_WebpAvailable (image/image_dlls.h). A missing library is silent: WebP
// files then show their own message when loaded. Always 0.
int BindWebpDll();
void FreeWebpDll();
