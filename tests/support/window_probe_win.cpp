/*
 * Lets a test drive another process's windows using only a process id and window handles. The
 * finders repeat a whole enumeration of top-level windows until one matches or the time is over,
 * passing a small search record through the callback's LPARAM. The handles they return feed the
 * size, text, drop and click helpers. The two string builders stand apart and produce script text
 * for the program under test. No state is kept between calls.
 */
#include "window_probe_win.h"
#include <shlobj.h>
#include <cstdio>
#include <cstring>

std::string WindowScriptHead(const std::string& config) {
  std::string h = "config " + config + "\n";
  h +=
      "vars 1100\n"
      "error 108180 \"no label %s\"\n"
      "error 107010 \"no dropped file\"\n"
      "error 101000 \"range %s %s %lld %d %d\"\n"
      "command 11 ELSE\n"
      "command 13 EXIT (restart 0 0)\n"
      "command 42 GOTO (label 1 0)\n"
      "command 44 IF\n"
      "command 45 BRANCHEND\n"
      "command 48 END\n"
      "command 53 LET\n"
      "command 55 LOOP (count 0 0) (end 3 0)\n"
      "command 58 LOOPEND\n"
      "command 104 WAIT (frames 0 0) (ms 0 27)\n"
      "decl global v0 int[16] = 0\n"
      "decl global v12 string[9] = \"\"\n"
      "decl global v14 string[16] = \"\"\n"
      "decl global v543 int[16] = 0\n"
      "decl global v546 int[16] = 0\n"
      "decl global v547 int[512] = 0\n"
      "decl global v1000 int[16] = 0\n"
      "decl global v1001 string = \"\"\n";
  for (int v : {2, 5, 6, 7, 9, 13, 15, 112, 114, 115, 116, 117, 118, 119, 120, 121, 132, 145, 146})
    h += "decl global v" + std::to_string(v) + " int = 0\n";
  for (int v : {105, 106, 107}) h += "decl global v" + std::to_string(v) + " string = \"\"\n";
  return h;
}

std::string QxQuote(const std::string& s) {
  std::string out = "\"";
  // Taken as unsigned char so that a byte such as 0x82 formats as \x82; a negative char would
  // widen to eight hex digits and overrun the two expected.
  for (unsigned char c : s) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20 || c > 0x7E) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

namespace {
// Carries the criteria into Visit and the result back; a null caption matches any window.
struct Search {
  DWORD pid;
  const char* className;
  bool exclude;
  const char* caption;
  HWND found;
};

BOOL CALLBACK Visit(HWND w, LPARAM lp) {
  Search* s = (Search*)lp;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != s->pid || !IsWindowVisible(w)) return TRUE;
  char cls[256] = "";
  GetClassNameA(w, cls, sizeof cls);
  bool same = std::strcmp(cls, s->className) == 0;
  // Equality means rejection in both modes: a matching class with exclude set, or a different
  // class without it.
  if (same == s->exclude) return TRUE;
  // A top-level window's caption is read without asking its thread, which
  // may be busy (a box closing, the program ending).
  char caption[512] = "";
  GetWindowTextA(w, caption, sizeof caption);
  if (s->caption && std::strcmp(caption, s->caption) != 0) return TRUE;
  s->found = w;
  return FALSE;
}

HWND Find(DWORD pid, const char* cls, bool exclude, const char* caption, DWORD timeoutMs) {
  DWORD t0 = GetTickCount();
  for (;;) {
    Search s = {pid, cls, exclude, caption, nullptr};
    EnumWindows(Visit, (LPARAM)&s);
    // The unsigned difference stays right when the tick count wraps, and testing after the search
    // means a timeout of 0 still looks once.
    if (s.found || GetTickCount() - t0 >= timeoutMs) return s.found;
    Sleep(20);
  }
}
}  // namespace

HWND WaitForWindowOf(DWORD pid, const char* className, bool exclude, DWORD timeoutMs) {
  return Find(pid, className, exclude, nullptr, timeoutMs);
}

HWND WaitForDialogOf(DWORD pid, const char* caption, DWORD timeoutMs) {
  return Find(pid, "#32770", false, caption, timeoutMs);
}

std::string WindowText(HWND w) {
  // Starts empty, so a window that fails to answer within two seconds yields an empty string.
  char text[2048] = "";
  // Another process's window: WM_GETTEXT reaches it (GetWindowText would not
  // ask a control of another process).
  SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, nullptr);
  return text;
}

bool DropFilesOn(HWND window, DWORD pid, const std::vector<std::string>& names) {
  DROPFILES df = {};
  // The names begin right behind the header. The zeroed remainder marks them as ANSI and puts the
  // drop point at 0,0.
  df.pFiles = sizeof df;
  std::string block((const char*)&df, sizeof df);
  for (const std::string& n : names) {
    block += n;
    block += '\0';
  }
  // A second null ends the list: "a.txt" and "b" give 20 + 6 + 2 + 1 = 29 bytes.
  block += '\0';
  HANDLE p = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (!p) return false;
  void* remote = VirtualAllocEx(p, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  bool ok = remote && WriteProcessMemory(p, remote, block.data(), block.size(), nullptr);
  // Closing the handle leaves the remote block allocated, as the receiver reads it later.
  CloseHandle(p);
  // True means the message was queued, not that the drop has been handled.
  return ok && PostMessageA(window, WM_DROPFILES, (WPARAM)remote, 0);
}

SIZE FrameSizeOf(HWND w) {
  // The 320 x 240 is subtracted again below, so only the frame's share remains; a menu bar is not
  // counted.
  RECT r = {0, 0, 320, 240};
  AdjustWindowRectEx(&r, (DWORD)GetWindowLongA(w, GWL_STYLE), FALSE, (DWORD)GetWindowLongA(w, GWL_EXSTYLE));
  return SIZE{(r.right - r.left) - 320, (r.bottom - r.top) - 240};
}

SIZE ClientSizeOf(HWND w) {
  RECT r = {};
  GetClientRect(w, &r);
  // A client rectangle starts at 0,0, so right and bottom are the size.
  return SIZE{r.right, r.bottom};
}

bool WaitForClientSize(HWND w, int width, int height, DWORD timeoutMs) {
  DWORD t0 = GetTickCount();
  for (;;) {
    SIZE s = ClientSizeOf(w);
    if (s.cx == width && s.cy == height) return true;
    if (GetTickCount() - t0 >= timeoutMs) return false;
    Sleep(20);
  }
}

namespace {
struct TitleSearch {
  DWORD pid;
  const char* title;
  HWND window;
};

BOOL CALLBACK VisitTitled(HWND w, LPARAM lp) {
  TitleSearch* f = (TitleSearch*)lp;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  // The process is compared first, so no message goes to other programs' windows. Each read can
  // block for up to two seconds, so a search may outlast its timeout.
  if (pid == f->pid && WindowText(w) == f->title) {
    f->window = w;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

HWND WaitForTitled(DWORD pid, const char* title, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    TitleSearch f = {pid, title, nullptr};
    EnumWindows(VisitTitled, (LPARAM)&f);
    if (f.window || GetTickCount() - start >= timeoutMs) return f.window;
    Sleep(50);
  }
}

void ClickAt(POINT p) {
  SetCursorPos(p.x, p.y);
  Sleep(100);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  // Press and release are sent separately, with a pause between, so a program polling the button
  // state can see it held.
  SendInput(1, &in[0], sizeof in[0]);
  Sleep(100);
  SendInput(1, &in[1], sizeof in[1]);
  Sleep(200);
}

bool WaitGone(HWND w, DWORD timeoutMs) {
  return WaitUntil([&] { return !IsWindow(w) || !IsWindowVisible(w); }, timeoutMs);
}
