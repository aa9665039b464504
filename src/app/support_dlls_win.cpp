/*
 * Loads the support libraries and fills the function pointers through which zlib and Snappy are
 * called. A pointer is good only while its library stays loaded, so FreeSupportDlls clears handles
 * and pointers together.
 */
#include "app/support_dlls_win.h"
#include "core/library_binding_win.h"
#include "files/compression.h"
#include "image/image_dlls.h"

HMODULE g_ZlibDll = nullptr, g_SnappyDll = nullptr, g_TouchDll = nullptr;

void BindZlibDll() {
  g_ZlibDll = LoadLibraryOrReport("KZZLB.DLL");
  if (!g_ZlibDll) return;
  // MAKEINTRESOURCEA passes an export ordinal in place of a name, so 1 must stay uncompress and 2
  // compress.
  g_ZlibUncompress = (ZlibUncompressFn)(void*)EntryOrReport(g_ZlibDll, MAKEINTRESOURCEA(1), "KZZLB_PRELOAD");
  g_ZlibCompress = (ZlibCompressFn)(void*)EntryOrReport(g_ZlibDll, MAKEINTRESOURCEA(2), "KZZLB_PRELOAD");
}

bool BindSnappyDll() {
  g_SnappyDll = LoadLibraryOrReport("KZSNP.DLL");
  if (!g_SnappyDll) return false;
  // A missing length entry has no message of its own; callers size their
  // buffers with it, so it is bound like the others and checked by them.
  g_SnappyCompressedLength =
      (SnappyCompressedLengthFn)(void*)EntryOrReport(g_SnappyDll, "KZSnp_CompressedLength", nullptr);
  g_SnappyCompress = (SnappyCompressFn)(void*)EntryOrReport(g_SnappyDll, "KZSnp_Compress", "KZSnp_Compress");
  g_SnappyUncompressedLength = (SnappyUncompressedLengthFn)(void*)EntryOrReport(
      g_SnappyDll, "KZSnp_UncompressedLength", "KZSnp_UncompressedLength");
  g_SnappyUncompress =
      (SnappyUncompressFn)(void*)EntryOrReport(g_SnappyDll, "KZSnp_Uncompress", "KZSnp_Uncompress");
  // True speaks for the library alone; a missing entry does not change it.
  return true;
}

void BindTouchDll(HWND mainWindow) {
  g_TouchDll = LoadLibraryA("kztch.dll");
  if (!g_TouchDll) return;
  typedef int(__stdcall * RegisterFn)(HWND, int);
  RegisterFn reg = (RegisterFn)(void*)GetProcAddress(g_TouchDll, "KZTCH_RegisterTouchWindow");
  // Without the entry or a window nothing is registered, yet the library stays loaded until
  // FreeSupportDlls.
  if (reg && mainWindow) reg(mainWindow, 0);
}

void FreeSupportDlls() {
  HMODULE* order[] = {&g_TouchDll, &g_SnappyDll, &g_PngDll, &g_ZlibDll};
  for (HMODULE* m : order) {
    // Null handles are skipped, so libraries that never loaded and a second call do no harm.
    if (*m) FreeLibrary(*m);
    *m = nullptr;
  }
  g_ZlibUncompress = nullptr;
  g_ZlibCompress = nullptr;
  g_SnappyCompressedLength = nullptr;
  g_SnappyCompress = nullptr;
  g_SnappyUncompressedLength = nullptr;
  g_SnappyUncompress = nullptr;
  g_KzPngPreload = nullptr;
  g_KzPngLoad = nullptr;
  g_KzPngEnd = nullptr;
  g_KzPngSave = nullptr;
}
