// Binding of KZWBP.DLL by ordinal at start-up and its release at shutdown.
#include "image/webp_binding.h"
#include <windows.h>
#include "image/image_dlls.h"

static HMODULE g_WebpDll = nullptr;

int BindWebpDll() {
  g_WebpDll = LoadLibraryA("KZWBP.DLL");
  if (!g_WebpDll) return 0;
  g_KzWebpVersion = (KzWebpVersionFn)(void*)GetProcAddress(g_WebpDll, MAKEINTRESOURCEA(1));
  g_KzWebpInfo = (KzWebpInfoFn)(void*)GetProcAddress(g_WebpDll, MAKEINTRESOURCEA(2));
  g_KzWebpDecode = (KzWebpDecodeFn)(void*)GetProcAddress(g_WebpDll, MAKEINTRESOURCEA(3));
  g_KzWebpEncode = (KzWebpEncodeFn)(void*)GetProcAddress(g_WebpDll, MAKEINTRESOURCEA(4));
  // The flag records only that the library loaded. An ordinal it lacks leaves a null pointer,
  // which is why the WebP reader tests the info and decode pointers as well.
  g_WebpAvailable = 1;
  return 0;
}

void FreeWebpDll() {
  // Flag and pointers are cleared before the module is unloaded, so none of them outlives the code
  // it refers to.
  g_WebpAvailable = 0;
  g_KzWebpVersion = nullptr;
  g_KzWebpInfo = nullptr;
  g_KzWebpDecode = nullptr;
  g_KzWebpEncode = nullptr;
  if (g_WebpDll) FreeLibrary(g_WebpDll);
  g_WebpDll = nullptr;
}
