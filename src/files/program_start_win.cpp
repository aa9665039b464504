// Programs started through the shell (see program_start.h).
#include "files/program_start.h"

#include <windows.h>
#include <shellapi.h>

#include "core/main_window_win.h"
#include "core/sjis.h"
#include "core/test_log.h"

int StartShellProgram(const char* file, const char* parameters, bool wait) {
  if (TestLogActive()) TestLogAppend("shell", file, parameters ? parameters : "", wait ? 1 : 0, true);
  SHELLEXECUTEINFOA info;
  ZeroMemory(&info, sizeof info);
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  // Unattended, the shell's own error box (no such file, no program for
  // the type) must not wait for a click either.
  if (TestLogActive()) info.fMask |= SEE_MASK_FLAG_NO_UI;
  info.hwnd = HostMainWindow();
  info.lpVerb = nullptr;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.nShow = SW_SHOWNORMAL;
  BOOL ok = ShellExecuteExA(&info);
  bool started = ok && (INT_PTR)info.hInstApp > 32;
  // The kept handle serves the wait only; it is closed either way, so that
  // no call leaves one behind.
  if (info.hProcess) {
    if (started && wait) WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hProcess);
  }
  return started ? 0 : -1;
}

void FindAssociatedProgram(const char* file, char* out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  char result[264] = "";
  if ((INT_PTR)FindExecutableA(file, nullptr, result) > 32) CopySjis(out, size, result);
}
