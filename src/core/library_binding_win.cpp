/*
 * Loads a library or looks up one of its entries, showing a message box on failure before null is
 * returned.
 */
#include "core/library_binding_win.h"
#include "core/error_report.h"

HMODULE LoadLibraryOrReport(const char* name) {
  HMODULE dll = LoadLibraryA(name);
  if (dll) return dll;
  // Read straight after the failed load, because later system calls may overwrite the thread's
  // error code.
  DWORD code = GetLastError();
  char text[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text - 1, nullptr);
  ShowMessageF(nullptr, "%s エラーです。\r\n\r\nエラー番号 = %d\r\n\r\n%s", name, (int)code, text);
  return nullptr;
}

FARPROC EntryOrReport(HMODULE dll, const char* entry, const char* shownName) {
  FARPROC p = GetProcAddress(dll, entry);
  if (!p && shownName) ShowMessageF(nullptr, "%s が見つかりません。", shownName);
  return p;
}
