#include "app/window_proc_win.h"
#include "core/engine_globals.h"
#include "core/engine_lock.h"
#include "core/engine_settings.h"
#include "app/engine_windows_win.h"
#include "core/frame_gate.h"
#include "core/frame_pacing.h"
#include "core/clock.h"
#include "core/key_states.h"
#include "core/monitor_api_win.h"
#include "app/full_screen_win.h"
#include "app/input_sampling.h"
#include "app/menu_commands_win.h"
#include "app/window_commands_win.h"
#include "core/modal_boxes_win.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "core/test_log.h"
#include "core/user_settings.h"
#include "core/window_geometry.h"
#include "media/flash_player.h"
#include "media/movie_player.h"
#include "scene/presentation_win.h"
#include "vm/engine_config.h"
#include "vm/script_test_seams.h"
#include <shellapi.h>
#include <cstdlib>
#include <cstring>

uint8_t g_MouseMovedLatch = 0;
int16_t g_WheelDelta = 0;
uint8_t g_TouchFlag = 0;
uint8_t g_QuitConfirmOpen = 0;
uint8_t g_ModalBoxOpen = 0;
uint8_t g_RestoreRequest = 0;
uint8_t g_ForceDeviceReset = 0;
int32_t g_MonitorRect[4] = {};
int32_t g_DisplayDeviceIndex = 0;
uint8_t g_QuitPosted = 0;

static uint8_t g_reframePending = 0;
static int32_t g_savedFrameW = 0, g_savedFrameH = 0;
static int32_t g_savedSizes[4] = {};
// Window 0's rectangle before it was maximised: the restore puts it back
// exactly (the system's own restore placement was taken with the frame the
// maximised window had, and lands a few pixels off).
static RECT g_savedRestoreRect = {};
static uint8_t g_haveRestoreRect = 0;
// Depth of nested window-procedure calls on the main thread (a dispatch
// sends further messages to the same procedure).
static int g_dispatchDepth = 0;

void GetFrameSizeForStyle(HWND w, int32_t* fw, int32_t* fh) {
  RECT r = {0, 0, 320, 240};
  AdjustWindowRectEx(&r, (DWORD)GetWindowLongA(w, GWL_STYLE), FALSE, (DWORD)GetWindowLongA(w, GWL_EXSTYLE));
  *fw = (r.right - r.left) - 320;
  *fh = (r.bottom - r.top) - 240;
}

bool ShouldSkipErase() { return !g_FullScreen && !g_Maximised; }

void RedrawWindowNow(EngineWindow* r) { PresentWholeWindow(r); }

static void OnDropFiles(HDROP drop) {
  EngineLockGuard guard;
  uint32_t count = BeginDroppedFiles(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0));
  for (uint32_t i = 0; i < count; ++i) {
    char* name = DroppedFileSlot(i);
    DragQueryFileA(drop, i, name, kDroppedNameSize);
    DWORD attr = GetFileAttributesA(name);
    size_t n = std::strlen(name);
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) && n + 1 < kDroppedNameSize) {
      name[n] = '\\';
      name[n + 1] = 0;
    }
  }
  DragFinish(drop);
}

// The display device whose name the monitor carries, by its position in
// EnumDisplayDevicesA's order (0 when none matches).
static int32_t DisplayDeviceIndexOf(const char* deviceName) {
  typedef BOOL(WINAPI * EnumDevicesFn)(LPCSTR, DWORD, PDISPLAY_DEVICEA, DWORD);
  HMODULE user = GetModuleHandleA("USER32");
  EnumDevicesFn enumDevices = user ? (EnumDevicesFn)(void*)GetProcAddress(user, "EnumDisplayDevicesA") : nullptr;
  if (!enumDevices || !deviceName[0]) return 0;
  DISPLAY_DEVICEA dd;
  for (DWORD i = 0;; ++i) {
    std::memset(&dd, 0, sizeof dd);
    dd.cb = sizeof dd;
    if (!enumDevices(nullptr, i, &dd, 0)) return 0;
    if (std::strcmp(dd.DeviceName, deviceName) == 0) return (int32_t)i;
  }
}

// The monitor under the window's centre becomes the desktop that the size
// handlers fit the window into.
static void OnMove(EngineWindow* r, HWND w) {
  if (r->index != 0) return;
  RECT wr;
  if (!GetWindowRect(w, &wr)) {
    g_DisplayDeviceIndex = 0;
    return;
  }
  POINT centre = {wr.left + (wr.right - wr.left) / 2, wr.top + (wr.bottom - wr.top) / 2};
  HMONITOR monitor = MonitorFromPointCompat(centre);
  MONITORINFOEXA mi;
  std::memset(&mi, 0, sizeof mi);
  mi.cbSize = sizeof mi;
  if (!monitor || !GetMonitorInfoCompat(monitor, &mi)) return;
  int32_t previous = g_DisplayDeviceIndex;
  g_DisplayDeviceIndex = DisplayDeviceIndexOf(mi.szDevice);
  g_MonitorRect[0] = mi.rcMonitor.left;
  g_MonitorRect[1] = mi.rcMonitor.top;
  g_MonitorRect[2] = mi.rcMonitor.right - mi.rcMonitor.left;
  g_MonitorRect[3] = mi.rcMonitor.bottom - mi.rcMonitor.top;
  g_DesktopWidth = g_MonitorRect[2];
  g_DesktopHeight = g_MonitorRect[3];
  if (previous != g_DisplayDeviceIndex && g_GpuDrawing && !g_FullScreen && !g_Maximised) g_ForceDeviceReset = 1;
}

void TrackMainWindowMonitor() {
  if (g_EngineWindows[0] && g_MainWindow) OnMove(g_EngineWindows[0], g_MainWindow);
}

void ReframeMainWindow(bool thick) {
  if (!g_MainWindow) return;
  GetFrameSizeForStyle(g_MainWindow, &g_savedFrameW, &g_savedFrameH);
  g_reframePending = 1;
  LONG style = GetWindowStyle(g_MainWindow);
  SetWindowStyle(g_MainWindow, thick ? style | WS_THICKFRAME : style & ~(LONG)WS_THICKFRAME);
}

static void ReallocPresentation() { AllocPresentationBuffer(g_ScreenGeometry.presentationWidth, g_ScreenGeometry.presentationHeight); }

// Returns true when the command is swallowed.
static bool OnSysCommand(EngineWindow* r, HWND w, WPARAM wp) {
  if (wp == kResetSizeMenuItem) {
    g_LastMenuChoice = kResetSizeMenuItem;
    if (g_GpuDrawing) g_ForceDeviceReset = 1;
    return true;
  }
  switch (wp & 0xFFF0) {
    case SC_MINIMIZE:
      g_MinimiseEvent = (uint8_t)(r->index + 1);
      return !r->minimiseAllowed;
    case SC_SCREENSAVE:
      // A game running as the saver must let the saver start.
      return g_ScreenSaverBlocked && !g_ScreenSaverFlag;
    case SC_KEYMENU:
      // Unattended runs record that the keyboard asked for the menu, so that
      // a test sees which keys reach it.
      if (TestLogActive()) TestLogAppend("keymenu", "", "", (int64_t)(wp & 0xFFF0), true);
      return false;
    case SC_CLOSE:
      if (r->state == 0) {
        g_CloseEvent = 1;
        return true;
      }
      if (r->state == 1) {
        g_QuitConfirmOpen = 1;
        r->cursorRequest = 1;
        g_ModalBoxOpen = 1;
        int answer = KzMessageBox(w, "終了します。よろしいですか？", g_EngineConfig.title, MB_YESNO | MB_ICONQUESTION);
        g_QuitConfirmOpen = 0;
        g_ModalBoxOpen = 0;
        if (answer == IDNO) return true;
      }
      if (r->state != 3) SetStopFlag();
      return false;
    case SC_MAXIMIZE:
      g_MaximiseEvent = (uint8_t)(r->index + 1);
      if (!r->maximiseAllowed) return true;
      if (r->index == 0 && !g_FullScreen) {
        if (!g_Maximised) g_haveRestoreRect = GetWindowRect(w, &g_savedRestoreRect) ? 1 : 0;
        if (!g_EngineConfig.resizableFrame) {
          GetFrameSizeForStyle(w, &g_savedFrameW, &g_savedFrameH);
          g_reframePending = 1;
          SetWindowStyle(w, GetWindowStyle(w) | WS_THICKFRAME);
        }
        g_Maximised = 1;
        g_savedSizes[0] = g_ScreenGeometry.clientWidth;
        g_savedSizes[1] = g_ScreenGeometry.clientHeight;
        g_savedSizes[2] = g_ScreenGeometry.presentationWidth;
        g_savedSizes[3] = g_ScreenGeometry.presentationHeight;
        if (g_GpuDrawing) g_ForceDeviceReset = 1;
      }
      return false;
    case SC_RESTORE:
      if (r->index == 0 && !IsIconic(w) && !g_FullScreen) {
        if (!g_EngineConfig.resizableFrame) {
          GetFrameSizeForStyle(w, &g_savedFrameW, &g_savedFrameH);
          g_reframePending = 1;
          SetWindowStyle(w, GetWindowStyle(w) & ~WS_THICKFRAME);
        }
        g_RestoreRequest = 1;
      }
      return false;
  }
  return false;
}

static void OnSize(EngineWindow* r, HWND w, WPARAM wp) {
  // A minimised window has no client area to keep: nothing changes.
  if (wp == SIZE_MINIMIZED || IsIconic(w)) return;
  int32_t fw, fh;
  GetFrameSizeForStyle(w, &fw, &fh);
  RECT wr;
  if (!GetWindowRect(w, &wr)) return;
  if (r->index == 0 && !g_FullScreen && !g_Maximised && !g_reframePending) {
    int32_t nw, nh;
    if (!FitClientToAspect(r->width, r->height, (wr.right - wr.left) - fw, (wr.bottom - wr.top) - fh,
                           g_DesktopWidth, g_DesktopHeight, &nw, &nh))
      return;
    if (nw != g_ScreenGeometry.clientWidth || nh != g_ScreenGeometry.clientHeight) {
      g_ScreenGeometry.clientWidth = g_ScreenGeometry.presentationWidth = nw;
      g_ScreenGeometry.clientHeight = g_ScreenGeometry.presentationHeight = nh;
      ReallocPresentation();
    }
    if (nw + fw != wr.right - wr.left || nh + fh != wr.bottom - wr.top)
      MoveWindow(w, wr.left, wr.top, nw + fw, nh + fh, TRUE);
    return;
  }
  int32_t left = wr.left, top = wr.top;
  if (g_reframePending) {
    g_reframePending = 0;
    left += (g_savedFrameW - fw) / 2;
    top += (g_savedFrameH - fh) / 2;
  }
  if (g_FullScreen || g_Maximised) return;
  int32_t cw = r->index == 0 ? g_ScreenGeometry.clientWidth : r->width;
  int32_t ch = r->index == 0 ? g_ScreenGeometry.clientHeight : r->height;
  if (cw <= 0 || ch <= 0) return;
  if (cw + fw != wr.right - wr.left || ch + fh != wr.bottom - wr.top || left != wr.left || top != wr.top)
    MoveWindow(w, left, top, cw + fw, ch + fh, TRUE);
}

static void OnSizing(EngineWindow* r, HWND w, WPARAM edge, RECT* rect) {
  if (r->index != 0 || !rect) return;
  int32_t fw, fh;
  GetFrameSizeForStyle(w, &fw, &fh);
  SizingRect s = {rect->left, rect->top, rect->right, rect->bottom};
  KeepAspectWhileSizing(LogicalAspect(r->width, r->height), (int)edge, fw, fh, &s);
  *rect = RECT{s.left, s.top, s.right, s.bottom};
}

static void OnGetMinMaxInfo(EngineWindow* r, HWND w, MINMAXINFO* mm) {
  if (r->index != 0 || g_FullScreen || g_Maximised || g_ScreenGeometry.presentationWidth <= 0 || !mm) return;
  int32_t fw, fh;
  GetFrameSizeForStyle(w, &fw, &fh);
  if (fw < 0 || fh < 0 || g_DesktopWidth <= 0 || g_DesktopHeight <= 0) return;
  double aspect = LogicalAspect(r->width, r->height);
  int32_t maxH = (int32_t)(g_DesktopWidth / aspect);
  if (maxH > g_DesktopHeight) maxH = g_DesktopHeight;
  int32_t q = (r->width < r->height ? r->width : r->height) / 4;
  mm->ptMinTrackSize.x = (LONG)(q * aspect + fw);
  mm->ptMinTrackSize.y = q + fh;
  mm->ptMaxTrackSize.x = (LONG)(maxH * aspect + fw);
  mm->ptMaxTrackSize.y = maxH + fh;
}

static void OnWindowPosChanged(EngineWindow* r, HWND w) {
  if (r->index != 0 || g_FullScreen) return;
  if (g_RestoreRequest) {
    g_RestoreRequest = 0;
    g_Maximised = 0;
    if (g_savedSizes[0] > 0) {
      g_ScreenGeometry.clientWidth = g_savedSizes[0];
      g_ScreenGeometry.clientHeight = g_savedSizes[1];
      g_ScreenGeometry.presentationWidth = g_savedSizes[2];
      g_ScreenGeometry.presentationHeight = g_savedSizes[3];
      std::memset(g_savedSizes, 0, sizeof g_savedSizes);
      ReallocPresentation();
      // The placement the system restores was taken with the frame the
      // maximised window had: put the saved client area back inside the
      // frame the window has now.
      RECT wr;
      int32_t fw, fh;
      GetFrameSizeForStyle(w, &fw, &fh);
      if (g_haveRestoreRect && g_savedRestoreRect.right - g_savedRestoreRect.left == g_ScreenGeometry.clientWidth + fw &&
          g_savedRestoreRect.bottom - g_savedRestoreRect.top == g_ScreenGeometry.clientHeight + fh) {
        // The frame is the one it had before: the very rectangle comes back.
        g_reframePending = 0;
        if (GetWindowRect(w, &wr) && !EqualRect(&wr, &g_savedRestoreRect))
          MoveWindow(w, g_savedRestoreRect.left, g_savedRestoreRect.top,
                     g_savedRestoreRect.right - g_savedRestoreRect.left,
                     g_savedRestoreRect.bottom - g_savedRestoreRect.top, TRUE);
      } else if (GetWindowRect(w, &wr) &&
                 (wr.right - wr.left != g_ScreenGeometry.clientWidth + fw || wr.bottom - wr.top != g_ScreenGeometry.clientHeight + fh)) {
        MoveWindow(w, wr.left, wr.top, g_ScreenGeometry.clientWidth + fw, g_ScreenGeometry.clientHeight + fh, TRUE);
      }
    }
    g_haveRestoreRect = 0;
  } else if (g_Maximised) {
    // The picture keeps the logical aspect inside the maximised client
    // area, as in full screen.
    RECT cr;
    if (GetClientRect(w, &cr) && cr.right > 0 && cr.bottom > 0 &&
        (cr.right != g_ScreenGeometry.clientWidth || cr.bottom != g_ScreenGeometry.clientHeight)) {
      g_ScreenGeometry.clientWidth = cr.right;
      g_ScreenGeometry.clientHeight = cr.bottom;
      ResizeScreenBuffer(r->width, r->height, cr.right, cr.bottom);
    }
  }
}

LRESULT DispatchWindowMessage(EngineWindow* r, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      if (ShouldSkipErase()) return 0;
      break;
    case WM_PAINT:
      // Shows what the frames drew since the last paint plus whatever the
      // system asks to repaint; a whole-frame copy here would cost every
      // frame the window's area instead of the changed one's.
      PaintWindow(r, w);
      break;
    case WM_ACTIVATEAPP:
      RedrawWindowNow(r);
      return 0;
    case WM_MOVE:
      // The cursor's place in the window changed with no mouse message.
      ResampleInputNextPass();
      OnMove(r, w);
      break;
    case WM_SIZING:
      OnSizing(r, w, wp, (RECT*)lp);
      break;
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo(r, w, (MINMAXINFO*)lp);
      break;
    case WM_SIZE:
      OnSize(r, w, wp);
      // The movie and Flash windows keep their logical rectangles over the
      // picture's new place.
      if (r->index == 0 && wp != SIZE_MINIMIZED) {
        MoveMovieWindow();
        MoveFlashWindow();
      }
      break;
    case WM_WINDOWPOSCHANGED:
      ResampleInputNextPass();
      OnWindowPosChanged(r, w);
      break;
    case WM_COMMAND:
      g_LastMenuChoice = LOWORD(wp);
      break;
    case WM_SYSCOMMAND:
      if (OnSysCommand(r, w, wp)) return 0;
      break;
    case WM_ACTIVATE:
      r->active = LOWORD(wp) != 0;
      RedrawWindowNow(r);
      break;
    case WM_DROPFILES:
      OnDropFiles((HDROP)wp);
      break;
    case WM_KEYDOWN:
      g_LastKey = (int32_t)wp;
      break;
    case WM_SYSKEYDOWN:
      if (wp == VK_F10 || wp == VK_MENU) return 0;
      break;
    case WM_MOUSEMOVE:
      g_MouseMovedLatch = 0x80;
      return 0;
    case WM_LBUTTONDOWN:
      g_MouseButtonLatch = 1;
      OnShapeClick(r, lp);
      return 0;
    case kTrayMessage:
      if (r->index == 0 && wp == kTrayIconId && OnTrayNotify(lp)) return 0;
      break;
    case WM_NCLBUTTONDOWN:
      if (g_DragPauseSwitch && wp == HTCAPTION) BeginInactivePause(ClockMs());
      break;
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP:
    case WM_EXITSIZEMOVE:
      if (g_DragPauseSwitch && g_InactivePause.paused) EndInactivePause(ClockMs());
      break;
    case WM_RBUTTONDOWN:
      g_MouseButtonLatch = 2;
      return 0;
    case WM_MBUTTONDOWN:
      g_MouseButtonLatch = 4;
      return 0;
    case WM_MOUSEWHEEL:
      g_WheelDelta = (int16_t)HIWORD(wp);
      return 0;
    case WM_NCLBUTTONDBLCLK:
      if (g_UserSettings.captionDoubleClickSwitch != 1) break;
      if (!g_Maximised) g_CaptionDoubleClickEvent = (uint8_t)(r->index + 1);
      return 0;
    case 0x240:  // WM_TOUCH
      g_MouseButtonLatch = 1;
      g_TouchFlag = 2;
      break;
    case 0x3B9:  // MM_MCINOTIFY
    case 0x4C8:
      OnMciNotify((uintptr_t)wp);
      return 0;
    case WM_APP + 1:  // the movie graph's events
      OnMovieGraphNotify();
      break;
    case WM_CLOSE:
      if (r->index >= 0 && r->index < kEngineWindowCount) g_WindowExists[r->index] = -1;
      DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      if (r->index == 0) {
        RemoveTrayIcon();
        DeleteShapeDib();
      }
      // The window's own bar goes with it (off the window first, so that
      // the system does not destroy it a second time).
      DestroyMenuBar(MenuBarSet(r->index));
      if (r->state != 3) {
        for (int set = 0; set < kMenuSetCount; ++set) DestroyMenuBar(set);
        // However the window was closed (an outside WM_CLOSE, End Task), the
        // engine threads must see the stop before the loop ends.
        SetStopFlag();
        g_QuitPosted = 1;
        PostQuitMessage(0);
      }
      if (r->index == 0) g_MainWindow = nullptr;
      r->hwnd = nullptr;
      break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

LRESULT CALLBACK MainWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  EngineWindow* r = (EngineWindow*)GetWindowLongPtrA(w, GWLP_USERDATA);
  if (!r) return DefWindowProcA(w, msg, wp, lp);
  // A test that paused the scripts lets them go on; registered only in
  // unattended runs, so a player's windows never answer it.
  static const UINT resumeMessage = TestLogActive() ? RegisterWindowMessageA("QuelixTestResume") : 0;
  if (resumeMessage && msg == resumeMessage) {
    ResumeScriptTestSeams();
    return 0;
  }
  // In threaded mode a frame must not run while this procedure does. A
  // dispatch from the pump has already passed the gate; any other entry (a
  // message sent from elsewhere) waits for it here.
  bool outer = g_dispatchDepth++ == 0;
  if (outer && g_ThreadedMode && !g_WndProcBusy.load()) BeginDispatchWait();
  else if (outer) g_WndProcBusy.store(1);
  LRESULT result = DispatchWindowMessage(r, w, msg, wp, lp);
  if (--g_dispatchDepth == 0) EndDispatch();
  return result;
}
