// kztch.dll: touch and gesture input for the engine, entered by name with
// the standard calling convention, over the system's own touch functions.
// The engine registers its main window at start-up and then reads touches
// as WM_TOUCH; a game's own code may decode the messages' handles here.
//
//   KZTCH_DLLVersion()                        the version, 0x0100
//   KZTCH_DecodeGesture(lParam, info)         a WM_GESTURE's details into
//                                             info (its size is set here)
//   KZTCH_RegisterTouchWindow(window, flags)  WM_TOUCH for the window
//   KZTCH_UnregisterTouchWindow(window)       back to mouse messages
//   KZTCH_TouchInfo(lParam, count, inputs)    a WM_TOUCH's points into
//                                             inputs (the handle stays open:
//                                             the default window procedure
//                                             closes it)
//
// Results are the system's (non-zero success). With QX_TOUCH_RECORD naming
// a file, every registration is appended to it as one line
// ("register WINDOW FLAGS", "unregister WINDOW", the window in hex), so that
// a test can see what the program asked for: the system under test may
// keep no trace of its own.
#include <windows.h>
#include <cstdint>
#include <cstdio>

namespace {

void Record(const char* what, HWND window, ULONG flags, bool withFlags) {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("QX_TOUCH_RECORD", path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  if (FILE* f = std::fopen(path, "ab")) {
    if (withFlags)
      std::fprintf(f, "%s %llx %lu\n", what, (unsigned long long)(uintptr_t)window, (unsigned long)flags);
    else
      std::fprintf(f, "%s %llx\n", what, (unsigned long long)(uintptr_t)window);
    std::fclose(f);
  }
}

}  // namespace

extern "C" {

uint32_t __stdcall KZTCH_DLLVersion() { return 0x0100; }

BOOL __stdcall KZTCH_DecodeGesture(LPARAM lParam, GESTUREINFO* info) {
  if (!info) return FALSE;
  info->cbSize = sizeof *info;
  return GetGestureInfo((HGESTUREINFO)lParam, info);
}

BOOL __stdcall KZTCH_RegisterTouchWindow(HWND window, ULONG flags) {
  Record("register", window, flags, true);
  return RegisterTouchWindow(window, flags);
}

BOOL __stdcall KZTCH_UnregisterTouchWindow(HWND window) {
  Record("unregister", window, 0, false);
  return UnregisterTouchWindow(window);
}

BOOL __stdcall KZTCH_TouchInfo(LPARAM lParam, UINT count, TOUCHINPUT* inputs) {
  if (!inputs || count == 0) return FALSE;
  return GetTouchInputInfo((HTOUCHINPUT)lParam, count, inputs, sizeof *inputs);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
}
