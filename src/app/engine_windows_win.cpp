/*
 * Keeps the records of the engine's windows and gives them their Win32 windows and frame buffers.
 * CreateEngineWindows comes first, because the other functions find the records through
 * g_EngineWindows. A record needs its logical size before InitMainWindowRecord and
 * CreateEngineWindow, which derive the bitmap header, the client area and the frame buffer from
 * it. The window's user data points back to the record, which is how a window handle leads to its
 * state. CreateHelperWindow depends on g_MainWindow and window 0's width, so it belongs after
 * both.
 */
#include "app/engine_windows_win.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "core/test_seams.h"
#include "core/window_geometry.h"
#include "app/window_proc_win.h"
#include "app/window_commands_win.h"
#include "scene/layer_image.h"
#include "scene/layer_delete.h"
#include "image/layer_info_command.h"
#include "vm/engine_config.h"
#include <shellapi.h>
#include <cstdlib>
#include <cstring>
#include <new>

EngineWindow* g_EngineWindows[kEngineWindowCount] = {};
// Each slot needs its explicit -1: one left out would start at 0, which is neither of the two
// states.
int32_t g_WindowExists[kEngineWindowCount] = {-1, -1, -1, -1};
HWND g_MainWindow = nullptr;
HWND g_HelperWindow = nullptr;
int32_t g_MenuBarHeight = 0;
HINSTANCE g_Instance = nullptr;
int g_ShowCommand = SW_SHOWNORMAL;

// Zeroes the whole record, the window handle and frame buffer pointer included, and frees nothing.
// It is therefore meant for a record that holds neither.
void InitEngineWindow(EngineWindow* r, int32_t index) {
  std::memset(r, 0, sizeof *r);
  r->index = index;
  r->presentRect = EmptyDirtyRect();
}

// A destroyed layer node must not stay any window's root.
void ForgetWindowRoot(const ObjectNode* node) {
  for (EngineWindow* w : g_EngineWindows)
    if (w && w->rootLayer == node) w->rootLayer = nullptr;
  ForgetShapeDragLayer(node);
}

// The layer info command's window points: the cursor in logical
// coordinates and the logical size.
bool EngineWindowPoint(int index, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  // When there is no such record, the four outputs are left untouched, so the caller must look at
  // the result before using them.
  const EngineWindow* w = index >= 0 && index < kEngineWindowCount ? g_EngineWindows[index] : nullptr;
  if (!w) return false;
  *x = w->cursorX;
  *y = w->cursorY;
  *width = w->width;
  *height = w->height;
  return true;
}

int CreateEngineWindows() {
  for (int i = 0; i < kEngineWindowCount; ++i) {
    g_WindowExists[i] = -1;
    if (!g_EngineWindows[i]) {
      // If an allocation fails, the records made so far stay in the table and a later call uses
      // them again.
      g_EngineWindows[i] = new (std::nothrow) EngineWindow;
      if (!g_EngineWindows[i]) return -1;
    }
    InitEngineWindow(g_EngineWindows[i], i);
  }
  return 0;
}

void InitWindowBitmapHeader(EngineWindow* r) {
  std::memset(&r->bitmapInfo, 0, sizeof r->bitmapInfo);
  r->bitmapInfo.bmiHeader.biSize = 40;
  r->bitmapInfo.bmiHeader.biWidth = r->width;
  // A positive height describes a bottom-up image, whose first row in memory is the lowest on
  // screen. The zeroed compression field means plain uncompressed pixels.
  r->bitmapInfo.bmiHeader.biHeight = r->height;
  r->bitmapInfo.bmiHeader.biPlanes = 1;
  r->bitmapInfo.bmiHeader.biBitCount = 32;
}

// Changes the numbers only. The frame buffer and the Win32 window keep their old size until
// AllocWindowScreen and SetWindowPos follow, as in SetLogicalScreenSize.
void SetWindowLogicalSize(EngineWindow* r, int32_t width, int32_t height) {
  r->width = width;
  r->height = height;
  if (r->index != 0) return;
  g_ScreenGeometry.logicalWidth = width;
  g_ScreenGeometry.logicalHeight = height;
}

// Serves sub windows too, despite its name: only window 0 may be maximised, and only the others
// start marked as shown. The logical size must be set first, since the bitmap header copies it.
int InitMainWindowRecord(EngineWindow* r, const char* title) {
  InitWindowBitmapHeader(r);
  CopySjis(r->title, sizeof r->title, title ? title : "");
  if (r->index > 0) r->shown = 1;
  r->opacity = 256;
  r->state = 1;
  r->minimiseAllowed = 1;
  r->maximiseAllowed = r->index == 0 ? 1 : 0;
  r->cursorBytes[0] = r->cursorBytes[1] = r->cursorBytes[2] = 1;
  return 0;
}

int AllocWindowScreen(int32_t index, int32_t width, int32_t height) {
  if (index < 0 || index >= kEngineWindowCount || !g_EngineWindows[index]) return 1;
  EngineWindow* r = g_EngineWindows[index];
  if (r->frameBuffer) {
    // Freed through ownedBuffer only; pixels is set to the same address below, so freeing both
    // would free the block twice.
    std::free(r->frameBuffer->ownedBuffer);
    std::free(r->frameBuffer);
    r->frameBuffer = nullptr;
  }
  LayerImage* frame = (LayerImage*)std::calloc(1, sizeof(LayerImage));
  if (!frame) {
    ReportError(100010, 1);
    return 1;
  }
  frame->width = frame->bufferWidth = width;
  frame->height = frame->bufferHeight = height;
  frame->visible = 1;
  frame->opacity = 256;
  frame->maskThreshold = 256;
  frame->saturation2 = 128;
  frame->colourBalance2 = 0x808080;
  frame->drawRect = EmptyDirtyRect();
  // The frame is attached before its pixels exist. If the size is refused or the memory is
  // lacking, the function returns 1 with a frame whose pixels are null, so a frame alone does not
  // prove there is something to draw into.
  r->frameBuffer = frame;
  // Both sides are checked and the size is computed in 64 bits: a script's
  // height must not wrap the allocation into a small buffer.
  uint32_t* pixels = nullptr;
  if (!ScreenSizeValid(width, height)) {
    ShowMessageF("", "ＣＧサイズが大きすぎます。X=%d, Y=%d", (int)width, (int)height);
  } else {
    // With the test switch set, the allocation is skipped and the failure path runs as if calloc
    // had returned null.
    if (!g_TestSeams.noFrameMemory) pixels = (uint32_t*)std::calloc(1, (size_t)FrameBufferBytes(width, height));
    if (!pixels) ReportErrorF(104030, 1, "");
  }
  frame->ownedBuffer = frame->pixels = pixels;
  if (!pixels) {
    ReportError(100010, 1);
    return 1;
  }
  return 0;
}

int CreateEngineWindow(EngineWindow* r, HINSTANCE instance, int show, const char* className, const char* title) {
  const EngineConfig& cfg = g_EngineConfig;
  // The flag belongs to the record and is set as soon as registration succeeds, so a retry after a
  // failed window creation does not register again. Windows refuses a class name that is already
  // registered, so each record needs a name of its own.
  if (!r->classRegistered) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(10001));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = className;
    if (!RegisterClassA(&wc)) return 0;
    r->classRegistered = 1;
  }
  bool framed = cfg.frameStyle != 0;
  DWORD style = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  if (r->index == 0 && cfg.resizableFrame) style |= WS_THICKFRAME;
  // Replaces the style instead of adding to it, so it must come after the resizable frame's bit,
  // which a frameless window 0 then drops. Sub windows keep their caption in either case.
  if (r->index == 0 && !framed) style = WS_POPUP | WS_CLIPCHILDREN;
  DWORD exStyle = 0;
  if (framed) exStyle = g_ScreenSaverFlag ? WS_EX_TOPMOST : 0;
  else if (r->index == 0) exStyle = WS_EX_TOOLWINDOW;

  int cw = r->width, ch = r->height, x = 0, y = 0;
  if (r->index == 0 || !framed) {
    RECT work;
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
      // Limits the client size to the work area and centres it there. A work area of 1920 x 1040
      // at the origin and a client of 1280 x 720 give x = 960 - 640 = 320 and y = 520 - 360 = 160.
      // Only the window shrinks: r->width and r->height still set the frame buffer's size.
      int ww = work.right - work.left, wh = work.bottom - work.top;
      if (cw > ww) cw = ww;
      if (ch > wh) ch = wh;
      x = work.left + ww / 2 - cw / 2;
      y = work.top + wh / 2 - ch / 2;
    }
  }
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  RECT outer = {0, 0, cw, ch};
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  // The style lacks WS_VISIBLE and the show argument is ignored, so the window starts hidden and
  // showing it is a separate step.
  HWND hwnd = CreateWindowExA(exStyle, className, title, style, x, y, outer.right - outer.left,
                              outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 0;
  r->hwnd = hwnd;
  // Set only after creation returns, so the messages sent while the window is being created reach
  // MainWindowProc with no record in the user data.
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)r);
  if (r->index == 0) {
    HMENU sys = GetSystemMenu(hwnd, FALSE);
    if (sys) {
      // Both entries go in at position 0, so the later one ends up on top: the reset item, the
      // separator, then the system's own commands.
      InsertMenuA(sys, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
      InsertMenuA(sys, 0, MF_BYPOSITION | MF_STRING, kResetSizeMenuItem, "ウィンドウサイズ初期化");
      DrawMenuBar(hwnd);
    }
  }
  if (framed || r->index > 0)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, 0x33);
  else
    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, 0x233);
  DragAcceptFiles(hwnd, TRUE);
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  (void)show;
  // Unlike the earlier failures, a 0 from here leaves the window standing and r->hwnd set.
  return AllocWindowScreen(r->index, r->width, r->height) == 0 ? 1 : 0;
}

void SetWindowPosFlags(HWND w, int x, int y) { SetWindowPos(w, nullptr, x, y, 0, 0, 0x235); }
LONG GetWindowStyle(HWND w) { return GetWindowLongA(w, GWL_STYLE); }
void SetWindowStyle(HWND w, LONG style) {
  // Windows caches the frame's data, so the new style needs the SetWindowPos call below before the
  // frame follows it.
  SetWindowLongA(w, GWL_STYLE, style);
  SetWindowPos(w, nullptr, 0, 0, 0, 0, 0x237);
}
void SetWindowTopmost(HWND w, HWND after) { SetWindowPos(w, after, 0, 0, 0, 0, 0x213); }

int FlashEngineWindow(HWND w, DWORD timeout, UINT count) {
  HMODULE user = GetModuleHandleA("user32.dll");
  if (!user) return -1;
  typedef BOOL(WINAPI * FlashFn)(PFLASHWINFO);
  // Looked up at run time, so the program does not depend on the export being present; without it
  // the result is -1.
  FlashFn fn = (FlashFn)(void*)GetProcAddress(user, "FlashWindowEx");
  if (!fn) return -1;
  FLASHWINFO fi = {20, w, FLASHW_TRAY, count, timeout};
  fn(&fi);
  return 0;
}

static LRESULT CALLBACK AuxWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    // Only the item's id is recorded here; whoever opened the menu reads it afterwards. The
    // message still goes on to the default handler.
    g_LastMenuChoice = LOWORD(wp);
  } else if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE) {
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

void CreateHelperWindow() {
  g_MenuBarHeight = GetSystemMetrics(SM_CYMENU);
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNCLIENT;
  wc.lpfnWndProc = AuxWindowProc;
  wc.hInstance = g_Instance;
  wc.hIcon = LoadIconA(g_Instance, MAKEINTRESOURCEA(10001));
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "kzMncl";
  RegisterClassA(&wc);
  int width = g_EngineWindows[0] ? g_EngineWindows[0]->width : 0;
  // Being owned by the main window, the popup stays above it and is destroyed together with it.
  g_HelperWindow = CreateWindowExA(0, "kzMncl", "kzMncl", WS_POPUP, 0, 0, width, g_MenuBarHeight, g_MainWindow,
                                   nullptr, g_Instance, nullptr);
  if (g_HelperWindow) SetWindowPos(g_HelperWindow, nullptr, 0, 0, 0, 0, 0x233);
}
