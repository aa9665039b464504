#include "app/support_dlls_win.h"
#include "core/error_report.h"
#include "files/compression.h"
#include "image/image_dlls.h"

HMODULE g_ZlibDll = nullptr, g_PngDll = nullptr, g_SnappyDll = nullptr, g_TouchDll = nullptr;

static HMODULE LoadOrReport(const char* name) {
  HMODULE dll = LoadLibraryA(name);
  if (dll) return dll;
  DWORD code = GetLastError();
  char text[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text - 1, nullptr);
  ShowMessageF(nullptr, "%s エラーです。\r\n\r\nエラー番号 = %d\r\n\r\n%s", name, (int)code, text);
  return nullptr;
}

static FARPROC EntryOrReport(HMODULE dll, const char* entry, const char* shownName) {
  FARPROC p = GetProcAddress(dll, entry);
  if (!p && shownName) ShowMessageF(nullptr, "%s が見つかりません。", shownName);
  return p;
}

void BindZlibDll() {
  g_ZlibDll = LoadOrReport("KZZLB.DLL");
  if (!g_ZlibDll) return;
  g_ZlibUncompress = (ZlibUncompressFn)(void*)EntryOrReport(g_ZlibDll, MAKEINTRESOURCEA(1), "KZZLB_PRELOAD");
  g_ZlibCompress = (ZlibCompressFn)(void*)EntryOrReport(g_ZlibDll, MAKEINTRESOURCEA(2), "KZZLB_PRELOAD");
}

void BindPngDll() {
  g_PngDll = LoadOrReport("KZPNG.DLL");
  if (!g_PngDll) return;
  g_KzPngPreload = (KzPngPreloadFn)(void*)EntryOrReport(g_PngDll, MAKEINTRESOURCEA(1), "KZPNG_PRELOAD");
  g_KzPngLoad = (KzPngLoadFn)(void*)EntryOrReport(g_PngDll, MAKEINTRESOURCEA(2), "KZPNG_LOAD");
  g_KzPngEnd = (KzPngEndFn)(void*)EntryOrReport(g_PngDll, MAKEINTRESOURCEA(3), "KZPNG_END");
  g_KzPngSave = (KzPngSaveFn)(void*)GetProcAddress(g_PngDll, MAKEINTRESOURCEA(4));
}

bool BindSnappyDll() {
  g_SnappyDll = LoadOrReport("KZSNP.DLL");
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
  return true;
}

void BindTouchDll(HWND mainWindow) {
  g_TouchDll = LoadLibraryA("kztch.dll");
  if (!g_TouchDll) return;
  typedef int(__stdcall * RegisterFn)(HWND, int);
  RegisterFn reg = (RegisterFn)(void*)GetProcAddress(g_TouchDll, "KZTCH_RegisterTouchWindow");
  if (reg && mainWindow) reg(mainWindow, 0);
}

void FreeSupportDlls() {
  HMODULE* order[] = {&g_TouchDll, &g_SnappyDll, &g_PngDll, &g_ZlibDll};
  for (HMODULE* m : order) {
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
