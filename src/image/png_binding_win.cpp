/*
 * Loads KZPNG.DLL and fills the shared entry pointers by ordinal; a failed load leaves them
 * untouched.
 */
#include "image/png_binding_win.h"
#include "core/library_binding_win.h"
#include "image/image_dlls.h"

HMODULE g_PngDll = nullptr;

void BindPngDll() {
  g_PngDll = LoadLibraryOrReport("KZPNG.DLL");
  if (!g_PngDll) return;
  g_KzPngPreload = (KzPngPreloadFn)(void*)EntryOrReport(g_PngDll, MAKEINTRESOURCEA(1), "KZPNG_PRELOAD");
  g_KzPngLoad = (KzPngLoadFn)(void*)EntryOrReport(g_PngDll, MAKEINTRESOURCEA(2), "KZPNG_LOAD");
  g_KzPngEnd = (KzPngEndFn)(void*)EntryOrReport(g_PngDll, MAKEINTRESOURCEA(3), "KZPNG_END");
  // Fetched without EntryOrReport, so a missing writer entry shows no box.
  g_KzPngSave = (KzPngSaveFn)(void*)GetProcAddress(g_PngDll, MAKEINTRESOURCEA(4));
}
