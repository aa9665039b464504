// Shared by the end-to-end tests that act on the real window from outside:
// a script head that declares the system variables, texts written into the
// assembler's quoted form, finding the program's windows and boxes, and
// dropping files on a window of another process.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// The head of every window script: configuration line (without "config"),
// the error texts the checks report through, the commands the scripts use
// and the system variables they read. A failed check jumps to "FAIL_<n>_"
// plus what it saw; the report of the missing label carries it.
std::string WindowScriptHead(const std::string& config);

// s as a quoted text of the assembler (backslashes, quotes and bytes above
// 0x7E escaped).
std::string QxQuote(const std::string& s);

// A visible top-level window of the process whose class is (or, with
// exclude, is not) className; null when none appears in time.
HWND WaitForWindowOf(DWORD pid, const char* className, bool exclude, DWORD timeoutMs);
// The visible dialog box of the process with that caption (null: any).
HWND WaitForDialogOf(DWORD pid, const char* caption, DWORD timeoutMs);
std::string WindowText(HWND window);

// Builds a DROPFILES block in the other process's memory and posts
// WM_DROPFILES with it, as the shell does for a drop on the window.
bool DropFilesOn(HWND window, DWORD pid, const std::vector<std::string>& names);

// Outer size of a client area for the window's current style.
SIZE FrameSizeOf(HWND window);
SIZE ClientSizeOf(HWND window);
// Polls until the client area has the size (or the time is over).
bool WaitForClientSize(HWND window, int width, int height, DWORD timeoutMs);
// A top-level window of the process with that title, visible or not, polled
// for until the time is over (0: looked for once); null when none.
HWND WaitForTitled(DWORD pid, const char* title, DWORD timeoutMs);

// A left click at a point of the screen, with time for the program to see
// the press and the release.
void ClickAt(POINT screen);
// Polls until the window is gone or hidden (true) or the time is over.
bool WaitGone(HWND window, DWORD timeoutMs);

// Polls pred every 50 ms until it holds (true) or the time is over (false).
template <typename Pred>
bool WaitUntil(Pred pred, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (!pred()) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(50);
  }
  return true;
}

// Without a window manager on the test display, a window that the X driver
// manages gets its old place back from the X server after a maximise: for
// the length of a test the program's windows are left to Wine alone.
class UnmanagedWindows {
 public:
  UnmanagedWindows() {
    HKEY key;
    if (RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key) == ERROR_SUCCESS) {
      RegSetValueExA(key, "Managed", 0, REG_SZ, (const BYTE*)"N", 2);
      RegCloseKey(key);
    }
  }
  ~UnmanagedWindows() { RegDeleteKeyA(HKEY_CURRENT_USER, kKey); }
  UnmanagedWindows(const UnmanagedWindows&) = delete;
  UnmanagedWindows& operator=(const UnmanagedWindows&) = delete;

 private:
  static constexpr const char* kKey = "Software\\Wine\\AppDefaults\\quelix.exe\\X11 Driver";
};
