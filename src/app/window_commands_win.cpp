/*
 * Carries out the script commands that set up, hide and query engine windows. CmdWindow applies
 * just the arguments that are present, in a fixed order: size first, then creation of a missing
 * sub window, then title, position, layers, menu, shape and display state. Changes made before a
 * failing argument stay in force. Dragging by a layer takes two steps: OnShapeClick records a
 * request, and RunShapeDragRequest later hands the drag to the system.
 */
#include "app/window_commands_win.h"
#include <cstdlib>
#include <cstring>
#include "app/engine_main_win.h"
#include "app/full_screen_win.h"
#include "app/menu_commands_win.h"
#include "app/window_proc_win.h"
#include "core/engine_globals.h"
#include "app/engine_windows_win.h"
#include "core/error_report.h"
#include "core/modal_boxes_win.h"
#include "core/object_path.h"
#include "core/screen_layout.h"
#include "core/sjis.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "core/window_events.h"
#include "core/window_geometry.h"
#include "scene/dirty_regions.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "vm/command_args.h"
#include "vm/engine_config.h"
#include "vm/table_files.h"
#include "vm/variables.h"

namespace {

// Shared scratch buffer: each FindLayerArg call overwrites the path of the one before.
char g_path[kObjectPathMax + 1];
HBITMAP g_shapeDib = nullptr;

// The shape-drag switch, its layer, and the pending request.
uint8_t g_shapeDragSwitch = 0;
// Borrowed from the layer tree, not owned; ForgetShapeDragLayer has to clear it when the node
// goes, or OnShapeClick would follow a dead pointer.
ObjectNode* g_shapeDragNode = nullptr;
// The added 1 leaves 0 free for "no request": window 0 is stored as 1, window 2 as 3.
uint8_t g_shapeDragRequest = 0;  // window index + 1
LPARAM g_shapeDragPoint = 0;

// The flag is compared with 1 because a failed creation stores -1. The caller must have checked
// the range of i.
bool WindowExists(int i) { return g_WindowExists[i] == 1 && g_EngineWindows[i] && g_EngineWindows[i]->hwnd; }

// Window 0 follows full screen and maximising; sub windows are always
// windowed.
bool FreelySized(const EngineWindow* r) { return r->index != 0 || (!g_FullScreen && !g_Maximised); }

void MarkWhole(ObjectNode* node) {
  LayerImage* r = LayerOf(node);
  if (!r) return;
  // The right and bottom edges are inclusive: a 640 x 480 layer gives 0, 0, 639, 479.
  DirtyRect whole = {0, 0, (int64_t)r->width - 1, (int64_t)r->height - 1};
  AddDirtyRect(node, &whole);
}

// Resizes the Win32 window so that its client area is cw x ch, keeping
// its top-left.
void ResizeClient(EngineWindow* r, int32_t cw, int32_t ch) {
  RECT wr;
  if (!r->hwnd || !GetWindowRect(r->hwnd, &wr)) return;
  RECT outer = {0, 0, cw, ch};
  // The call grows the rectangle outwards from a client area at 0, 0, so left and top turn
  // negative. With 8-pixel side borders, a width of 640 becomes -8 to 648, and the difference
  // below gives 656.
  AdjustWindowRectEx(&outer, (DWORD)GetWindowLongA(r->hwnd, GWL_STYLE), GetMenu(r->hwnd) != nullptr,
                     (DWORD)GetWindowLongA(r->hwnd, GWL_EXSTYLE));
  MoveWindow(r->hwnd, wr.left, wr.top, outer.right - outer.left, outer.bottom - outer.top, TRUE);
}

// The layer a path names, or null after the report (-1 in *result).
ObjectNode* FindLayerArg(int id, int* result) {
  *result = 0;
  g_path[0] = 0;
  int mode = ResolveObjectPath(g_path, ArgText(id), g_LayerBasePath, 0);
  // Only -2 gets a message here; the other negative modes fail without one from this function.
  if (mode == -2) ReportScriptErrorF(101230, 1, CommandName(kWindowSlot), ArgText(id));
  if (mode < 0) {
    *result = -1;
    return nullptr;
  }
  ObjectNode* node = FindObjectByPath(g_LayerTree, g_path, mode);
  // A node that has no layer image is treated as not found.
  if (!node || !LayerOf(node)) {
    ReportScriptErrorF(101250, 1, CommandName(kWindowSlot), g_path);
    *result = -1;
    return nullptr;
  }
  return node;
}

void ReportValue(uint32_t code, int slot, int id, int64_t value) {
  ReportScriptErrorF(code, 1, CommandName(slot), ArgumentName(slot, id), (long long)value);
}

int CreateSubWindow(EngineWindow* r, int index) {
  if (!ArgPresent(1)) {
    ReportScriptErrorF(101320, 1, CommandName(kWindowSlot));
    return -1;
  }
  // The size is checked before anything exists: a refused size must leave
  // neither a window nor a half-made record behind.
  int64_t width = ArgPresent(7) ? ArgValue(7) : 128, height = ArgPresent(8) ? ArgValue(8) : 128;
  if (!ScreenSizeValid(width, height)) {
    ShowMessageF("", "ＣＧサイズが大きすぎます。X=%d, Y=%d", (int)width, (int)height);
    ReportError(100010, 1);
    return -1;
  }
  // Saved across InitEngineWindow because a window class stays registered after its window is
  // destroyed.
  uint8_t registered = r->classRegistered;
  // The frame of the window's earlier life stays with the record: the
  // allocation below frees it (clearing the record would leak it).
  LayerImage* oldFrame = r->frameBuffer;
  InitEngineWindow(r, index);
  r->classRegistered = registered;
  r->frameBuffer = oldFrame;
  SetWindowLogicalSize(r, (int32_t)width, (int32_t)height);
  // An empty title is replaced by a single blank.
  const char* title = ArgText(1)[0] ? ArgText(1) : " ";
  InitMainWindowRecord(r, title);
  // The main window's class name is the instance name.
  char instance[261] = "";
  if (g_MainWindow) GetClassNameA(g_MainWindow, instance, sizeof instance);
  char className[300];
  // With the instance name "GAME", window 2 gets the class "GAME_sub_2".
  FormatSjis(className, sizeof className, "%s_sub_%d", instance, index);
  if (!CreateEngineWindow(r, g_Instance, SW_SHOW, className, r->title) || !r->hwnd) {
    // A window without its frame buffer cannot be drawn: it goes again,
    // closing by itself without ending the program.
    if (r->hwnd) {
      // Set before DestroyWindow, which sends its messages to the window procedure before it
      // returns.
      r->state = 3;
      DestroyWindow(r->hwnd);
      r->hwnd = nullptr;
    }
    // -1 fails the test in WindowExists, so the next command for this window tries to create it
    // again.
    g_WindowExists[index] = -1;
    return -1;
  }
  ShowWindow(r->hwnd, SW_SHOW);
  g_WindowExists[index] = 1;
  return 0;
}

void ApplyZOrder(EngineWindow* r, int64_t z) {
  HWND w = r->hwnd;
  if (!w) return;
  switch (z) {
    case 0:
      // HWND_NOTOPMOST takes the window out of the topmost group first; the second call then
      // places it among the ordinary windows. Case 2 works the same way towards the bottom.
      SetWindowTopmost(w, HWND_NOTOPMOST);
      SetWindowTopmost(w, HWND_TOP);
      break;
    case 1:
      SetWindowTopmost(w, HWND_TOPMOST);
      break;
    case 2:
      SetWindowTopmost(w, HWND_NOTOPMOST);
      SetWindowTopmost(w, HWND_BOTTOM);
      break;
    case 3:
      // Places the window directly behind the main one without moving, resizing or activating it.
      // CmdWindow refuses this value for window 0, which cannot stand behind itself.
      if (g_MainWindow) SetWindowPos(w, g_MainWindow, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      break;
  }
}

int ApplyRootLayer(EngineWindow* r) {
  int result;
  if (LayerImage* old = LayerOf(r->rootLayer)) old->windowRoot = 0;
  ObjectNode* node = FindLayerArg(21, &result);
  if (!node) return -1;
  LayerImage* image = LayerOf(node);
  r->rootLayer = node;
  image->windowRoot = 1;
  MarkObjectDirty(node);
  // An empty layer cannot be shown: the mark and the pointer set above are taken back, and the
  // stop flag is set.
  if (image->width == 0 || image->height == 0) {
    image->windowRoot = 0;
    r->rootLayer = nullptr;
    ShowMessageF("", "サイズが 0x0 のレイヤセットを表示対象に指定することは出来ません。");
    SetStopFlag();
    return -1;
  }
  MarkWhole(node);
  return 0;
}

}  // namespace

void DeleteShapeDib() {
  if (g_shapeDib) DeleteObject(g_shapeDib);
  g_shapeDib = nullptr;
}

// Converts the runs found by BuildShapeRuns into one region of rectangles. The caller owns the
// result; null means an unsuitable bitmap, or that the runs, the memory or the region could not be
// had.
HRGN BuildRegionFromAlpha(HBITMAP dib, int32_t width, int32_t height) {
  DIBSECTION ds;
  // GetObjectA fills a whole DIBSECTION only for a DIB section; a plain bitmap returns a smaller
  // size and is refused.
  if (!dib || width <= 0 || height <= 0 || GetObjectA(dib, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits ||
      ds.dsBm.bmBitsPixel != 32 || ds.dsBm.bmWidth < width || ds.dsBm.bmHeight < height)
    return nullptr;
  // The shape's section is always made top-down (the system need not
  // report the sign of its height back).
  const uint8_t* top = (const uint8_t*)ds.dsBm.bmBits;
  // Bytes per row become pixels per row at 4 bytes a pixel.
  int32_t stride = ds.dsBm.bmWidthBytes / 4;
  ShapeRunList runs = {};
  HRGN region = nullptr;
  int64_t count = BuildShapeRuns((const uint32_t*)top, width, height, stride, &runs);
  // The region's data: a header and one rectangle per run.
  uint64_t bytes = count >= 0 ? sizeof(RGNDATAHEADER) + (uint64_t)count * sizeof(RECT) : 0;
  // A negative count is a failure. ExtCreateRegion takes a 32-bit byte count, hence the limit; 3
  // runs need 32 + 3 * 16 = 80 bytes.
  RGNDATA* data = count >= 0 && bytes <= 0xFFFFFFFFu ? (RGNDATA*)std::malloc((size_t)bytes) : nullptr;
  if (data) {
    RECT* rects = (RECT*)data->Buffer;
    for (int64_t k = 0; k < count; ++k)
      rects[k] = RECT{runs.runs[k].left, runs.runs[k].top, runs.runs[k].right, runs.runs[k].bottom};
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = (DWORD)count;
    data->rdh.nRgnSize = (DWORD)(count * sizeof(RECT));
    // The bounds cover the full image, even where the runs fill less of it.
    data->rdh.rcBound = RECT{0, 0, width, height};
    region = ExtCreateRegion(nullptr, (DWORD)bytes, data);
  }
  FreeShapeRuns(&runs);
  std::free(data);
  return region;
}

// Copies the layer into a DIB section, has a region built from it and gives that to the window.
// Returns 0 on success and -1 without usable pixels, DIB or region.
int SetWindowShapeFromLayer(HWND window, const LayerImage* image) {
  if (!window || !image || !image->pixels || image->width <= 0 || image->height <= 0) return -1;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image->width;
  // A negative height makes the DIB top-down, so that row 0 comes first in memory as
  // BuildRegionFromAlpha expects.
  info.bmiHeader.biHeight = -image->height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  // g_shapeDib holds one bitmap at a time, so the one from the last shape is freed before it is
  // replaced.
  DeleteShapeDib();
  HDC dc = GetDC(window);
  void* bits = nullptr;
  g_shapeDib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dc) ReleaseDC(window, dc);
  if (!g_shapeDib || !bits) {
    DeleteShapeDib();
    return -1;
  }
  for (int32_t y = 0; y < image->height; ++y) {
    // Source rows step by bufferWidth, which need not equal width; DIB rows are exactly width
    // pixels, as 32-bit rows need no padding.
    const uint32_t* src = image->pixels + (int64_t)y * image->bufferWidth;
    uint32_t* dst = (uint32_t*)bits + (int64_t)y * image->width;
    // Alpha is forced to 255, so the layer's own alpha has no part in the shape; only the colours
    // can differ.
    for (int32_t x = 0; x < image->width; ++x) dst[x] = src[x] | 0xFF000000u;
  }
  // Finishes batched GDI work before the section's memory is read directly.
  GdiFlush();
  HRGN region = BuildRegionFromAlpha(g_shapeDib, image->width, image->height);
  if (!region) return -1;
  // Once SetWindowRgn succeeds the system owns the region, so it must not be deleted or used again
  // here.
  SetWindowRgn(window, region, TRUE);
  return 0;
}

// Records a drag request if the click hits a non-black pixel of the drag layer. The drag itself
// starts later, in RunShapeDragRequest.
void OnShapeClick(EngineWindow* r, LPARAM lParam) {
  if (!g_shapeDragSwitch || !g_shapeDragNode) return;
  const LayerImage* image = LayerOf(g_shapeDragNode);
  if (!image || !image->pixels) return;
  int64_t ax = 0, ay = 0;
  // Positions are relative to the parent, so they are summed up to the root: a layer at 20 in a
  // parent at 100 starts at 120, and a cursor at 150 falls on its column 30.
  for (const ObjectNode* n = g_shapeDragNode; n; n = n->parent)
    if (const LayerImage* l = LayerOf(n)) {
      ax += l->x;
      ay += l->y;
    }
  int64_t x = (int64_t)r->cursorX - ax, y = (int64_t)r->cursorY - ay;
  // The click itself: the sampled cursor may be a pass old.
  if (r->index != 0) {
    // The signed cast keeps coordinates left of or above the client area negative; LOWORD alone
    // would turn -1 into 65535.
    x = (int16_t)LOWORD(lParam) - ax;
    y = (int16_t)HIWORD(lParam) - ay;
  }
  // Also keeps the pixel index below inside the image.
  if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
  uint32_t p = image->pixels[y * image->bufferWidth + x];
  // The alpha byte is left out: 0xFF000000 gives 0 and starts no drag, while 0xFF000001 gives 1
  // and does.
  uint32_t value = (p & 0xFF) + 256 * ((p >> 8) & 0xFF) + 65536 * ((p >> 16) & 0xFF);
  if (value == 0) return;
  g_shapeDragRequest = (uint8_t)(r->index + 1);
  g_shapeDragPoint = lParam;
}

void RunShapeDragRequest() {
  if (!g_shapeDragRequest) return;
  int i = g_shapeDragRequest - 1;
  // Cleared before the checks, so a request is tried once and then dropped.
  g_shapeDragRequest = 0;
  // A button let go before the frame came round to the request has nothing
  // left to drag: the system's move loop would wait for a release that has
  // already happened, holding the window to the cursor (and the program's
  // messages) until the next click.
  if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) return;
  if (i < kEngineWindowCount && g_EngineWindows[i] && g_EngineWindows[i]->hwnd) {
    // The system drags from a button press on the caption; the button is
    // already down.
    ReleaseCapture();
    PostMessageA(g_EngineWindows[i]->hwnd, WM_NCLBUTTONDOWN, HTCAPTION, g_shapeDragPoint);
  }
}

// Pointer and switch are cleared together, so dragging stays off until argument 24 names a layer
// again.
void ForgetShapeDragLayer(const ObjectNode* node) {
  if (g_shapeDragNode == node) {
    g_shapeDragNode = nullptr;
    g_shapeDragSwitch = 0;
  }
}

// Returns 0 when done or when the index names no window record, -1 on a refused argument or failed
// step, and 1 when the window's shape could not be set.
int CmdWindow() {
  if (FetchCommandArgs(kWindowSlot) != 0) return -1;
  int64_t index = ArgPresent(0) ? ArgValue(0) : 0;
  if (index < 0 || index >= kEngineWindowCount || !g_EngineWindows[index]) return 0;
  EngineWindow* r = g_EngineWindows[index];
  const int i = (int)index;

  // Logical size (7, 8) and displayed size (9, 10).
  int32_t newW = r->width, newH = r->height;
  bool sizeAsked = false;
  // For window 0 in full screen or maximised, all four size arguments are passed over.
  if (FreelySized(r)) {
    if (ArgPresent(7)) newW = (int32_t)ArgValue(7), sizeAsked = true;
    if (ArgPresent(8)) newH = (int32_t)ArgValue(8), sizeAsked = true;
    if (WindowExists(i) && r->width > 0 && r->height > 0) {
      if (ArgPresent(9)) {
        // The width is limited to the desktop and the height follows the logical proportions: 640
        // x 480 shown at 800 gives 480 * 800 / 640 = 600. The product is taken in 64 bits.
        int64_t cw = ArgValue(9) < g_DesktopWidth ? ArgValue(9) : g_DesktopWidth;
        ResizeClient(r, (int32_t)cw, (int32_t)((int64_t)r->height * cw / r->width));
      }
      // Comes after the width, so with both present this height decides the final size.
      if (ArgPresent(10)) {
        int64_t ch = ArgValue(10) < g_DesktopHeight ? ArgValue(10) : g_DesktopHeight;
        ResizeClient(r, (int32_t)((int64_t)r->width * ch / r->height), (int32_t)ch);
      }
    }
  }
  // Only an open window is resized here; a missing sub window takes arguments 7 and 8 in
  // CreateSubWindow.
  if (WindowExists(i) && sizeAsked && (newW != r->width || newH != r->height)) {
    if (!ScreenSizeValid(newW, newH)) {
      ShowMessageF("", "ＣＧサイズが大きすぎます。X=%d, Y=%d", (int)newW, (int)newH);
      ReportError(100010, 1);
      return -1;
    }
    SetWindowLogicalSize(r, newW, newH);
    InitWindowBitmapHeader(r);
    if (AllocWindowScreen(i, newW, newH) != 0) return -1;
    // The main window's client and presentation sizes must change together with its buffer.
    if (i == 0) {
      g_ScreenGeometry.clientWidth = g_ScreenGeometry.presentationWidth = newW;
      g_ScreenGeometry.clientHeight = g_ScreenGeometry.presentationHeight = newH;
      AllocPresentationBuffer(newW, newH);
    }
    ResizeClient(r, newW, newH);
  }
  if (!WindowExists(i)) {
    // The main window is made by start-up, not by this command, so before that the call does
    // nothing.
    if (i == 0) return 0;
    if (CreateSubWindow(r, i) != 0) return -1;
  }

  if (ArgPresent(1)) {
    CopySjis(r->title, sizeof r->title, ArgText(1)[0] ? ArgText(1) : " ");
    if (r->hwnd) SetWindowTextA(r->hwnd, r->title);
  }
  if (ArgPresent(2)) r->opacity = (int32_t)ArgValue(2);
  if (ArgPresent(3)) {
    uint8_t shown = (uint8_t)ArgValue(3);
    if (shown != r->shown && r->hwnd) ShowWindow(r->hwnd, ArgValue(3) > 0 ? SW_SHOW : SW_HIDE);
    r->shown = shown;
  }
  if (ArgPresent(4)) r->x = (int32_t)ArgValue(4);
  if (ArgPresent(5)) r->y = (int32_t)ArgValue(5);
  // With one coordinate given, the other comes from the record.
  if ((ArgPresent(4) || ArgPresent(5)) && r->hwnd) SetWindowPosFlags(r->hwnd, r->x, r->y);
  if (ArgPresent(6)) {
    if (i == 0 && ArgValue(6) == 3) {
      ReportValue(101310, kWindowSlot, 6, ArgValue(6));
      return -1;
    }
    ApplyZOrder(r, ArgValue(6));
  }
  if (ArgPresent(16)) r->maximiseAllowed = (uint8_t)ArgValue(16);
  if (ArgPresent(17)) r->minimiseAllowed = (uint8_t)ArgValue(17);
  if (ArgPresent(18)) {
    int64_t s = ArgValue(18);
    // Window 0 accepts states 0 to 2 only. Sub windows are not limited; 3 is the state
    // CreateSubWindow sets to close a window without ending the program.
    if (i == 0 && (s < 0 || s > 2)) {
      ReportValue(101310, kWindowSlot, 18, s);
      return -1;
    }
    r->state = (uint8_t)s;
  }
  if (ArgPresent(19) && r->hwnd)
    FlashEngineWindow(r->hwnd, ArgPresent(20) ? (DWORD)ArgValue(20) : 0, (UINT)ArgValue(19));

  if (ArgPresent(21) && ApplyRootLayer(r) != 0) return -1;
  if (ArgPresent(22)) {
    // Emptied first, so an empty argument passes an empty path to BuildMenuBar.
    r->menuPath[0] = 0;
    if (ArgText(22)[0]) {
      int mode = ResolveObjectPath(r->menuPath, ArgText(22), g_MenuBasePath, 0);
      if (mode == -2) ReportScriptErrorF(101230, 1, CommandName(kWindowSlot), ArgText(22));
      if (mode < 0) {
        r->menuPath[0] = 0;
        return -1;
      }
    }
    if (r->hwnd && BuildMenuBar(r->menuPath, r->hwnd) != 0) return -1;
  }
  if (ArgPresent(23)) {
    int result;
    ObjectNode* node = FindLayerArg(23, &result);
    if (!node) return -1;
    if (SetWindowShapeFromLayer(r->hwnd, LayerOf(node)) != 0) return 1;
  }
  if (ArgPresent(24)) {
    int result;
    ObjectNode* node = FindLayerArg(24, &result);
    if (!node) return -1;
    g_shapeDragNode = node;
    g_shapeDragSwitch = 1;
  }
  // The main window's style is left alone in full screen. Values other than 1 remove the maximise
  // box.
  if (ArgPresent(12) && r->hwnd && !(i == 0 && g_FullScreen)) {
    LONG style = GetWindowStyle(r->hwnd);
    SetWindowStyle(r->hwnd, ArgValue(12) == 1 ? style | WS_MAXIMIZEBOX : style & ~(LONG)WS_MAXIMIZEBOX);
  }
  if (ArgPresent(11) && ArgValue(11) == 1 && r->hwnd) SetForegroundWindow(r->hwnd);
  if (ArgPresent(13) && i == 0) {
    if (SwitchDisplayMode(ArgValue(13) == 1 ? 1 : 0) != 0) MarkWhole(r->rootLayer);
  }
  if (ArgPresent(14) && r->hwnd) {
    switch (ArgValue(14)) {
      case 1:
        ShowWindow(r->hwnd, SW_MINIMIZE);
        break;
      case 2:
        ShowWindow(r->hwnd, SW_MINIMIZE);
        ShowWindow(r->hwnd, SW_HIDE);
        break;
      case 0:
        ShowWindow(r->hwnd, SW_RESTORE);
        if (i == 0) {
          // With the flag cleared, FreelySized holds again outside full screen, and a later
          // argument 15 maximises instead of restoring.
          g_RestoreRequest = 0;
          g_Maximised = 0;
        }
        g_ForceDeviceReset = 1;
        MarkWhole(r->rootLayer);
        RedrawWindowNow(r);
        break;
    }
  }
  if (ArgPresent(15) && r->hwnd) {
    // The argument's value is not used: its presence toggles the state. The main window goes by
    // the engine's flag, sub windows by what Windows reports.
    bool maximised = i == 0 ? g_Maximised != 0 : IsZoomed(r->hwnd) != 0;
    PostMessageA(r->hwnd, WM_SYSCOMMAND, maximised ? SC_RESTORE : SC_MAXIMIZE, 0);
  }
  if (ArgPresent(25) && i == 0) {
    uint8_t on = (uint8_t)ArgValue(25);
    if (on != g_EngineConfig.resizableFrame) {
      // The setting changes even in full screen; the frame itself is rebuilt only when windowed.
      g_EngineConfig.resizableFrame = on;
      if (!g_FullScreen && r->hwnd) ReframeMainWindow(on != 0);
    }
  }
  return 0;
}

int CmdWindowHide() {
  if (FetchCommandArgs(kWindowHideSlot) != 0) return -1;
  if (!ArgPresent(0)) return 0;
  int64_t index = ArgValue(0);
  if (index == 0) {
    // Hiding the main window is refused with a report, while an unknown or closed sub window is
    // passed over quietly.
    ReportValue(101330, kWindowHideSlot, 0, index);
    return -1;
  }
  if (index > 0 && index < kEngineWindowCount && WindowExists((int)index))
    ShowWindow(g_EngineWindows[index]->hwnd, SW_HIDE);
  return 0;
}

// Answers one query per call, storing the result in the variable that argument 1 refers to.
int CmdWindowInfo() {
  if (FetchCommandArgs(kWindowInfoSlot) != 0) return -1;
  if (!ArgPresent(1)) return 0;
  int64_t index = ArgPresent(0) ? ArgValue(0) : 0;
  const ArgumentSlot& out = Arg(1);
  const VariableRecord* v = FindVariable(out.refVariable);
  if (!v) return 0;
  bool text = v->type == kVarString;
  bool exists = index >= 0 && index < kEngineWindowCount && WindowExists((int)index);
  EngineWindow* r = exists ? g_EngineWindows[index] : nullptr;
  // The order sets the priority, as the first query present is answered and ends the command: with
  // 14 and 16 both given, 16 wins.
  static const int kQueries[] = {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 14, 17};
  for (int q : kQueries) {
    if (!ArgPresent(q)) continue;
    if (q == 6) {
      // The title goes only into a string variable; a numeric one keeps its value.
      if (text) SetStringElement(out.refVariable, out.refElement, r ? r->title : "");
      return 0;
    }
    // Stays 0 for a window that does not exist, which is how query 2 tells the script so.
    int64_t value = 0;
    if (r) {
      RECT rect;
      switch (q) {
        case 2: value = 1; break;
        case 3: value = r->opacity; break;
        case 4: value = r->shown; break;
        case 5: value = r->active; break;
        case 7:
        case 8:
          if (GetWindowRect(r->hwnd, &rect)) {
            // The user may have moved the window, so the record is brought up to date; CmdWindow
            // reuses it when given just one coordinate.
            r->x = rect.left;
            r->y = rect.top;
          }
          value = q == 7 ? r->x : r->y;
          break;
        case 10: value = r->width; break;
        case 11: value = r->height; break;
        case 12:
        case 13:
          // A client rectangle starts at 0, 0, so right and bottom are the displayed size, unlike
          // the logical size of queries 10 and 11.
          if (GetClientRect(r->hwnd, &rect)) value = q == 12 ? rect.right : rect.bottom;
          break;
        case 15: value = g_FullScreen; break;
        case 16: value = g_Maximised; break;
        case 14: value = g_DisplayDeviceIndex; break;
        case 17: value = IsIconic(r->hwnd) ? 1 : 0; break;
      }
    }
    if (text) {
      // A string variable is emptied for a missing window, but for an open one a numeric query is
      // reported as an error.
      if (!r) {
        SetStringElement(out.refVariable, out.refElement, "");
        return 0;
      }
      ReportScriptError(101140, 1);
      return 0;
    }
    if (v->type == kVarFloat)
      SetElementFromDouble(out.refVariable, out.refElement, (double)value);
    else
      SetNumberElement(out.refVariable, out.refElement, value);
    return 0;
  }
  return 0;
}
