// The Win32 side of the mouse command: placing the cursor, standard cursor
// shapes and cursors made from a layer's image, set as the main window's
// class cursor and the current cursor.
#include <windows.h>
#include "app/input_sampling.h"
#include <cstdlib>
#include <cstring>
#include "app/cursor_win.h"
#include "app/engine_windows_win.h"
#include "core/key_states.h"
#include "core/modal_boxes_win.h"
#include "core/sjis.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "vm/input_commands.h"
#include "app/full_screen_win.h"

// The cursor last made from a layer. It is owned here and destroyed when the next one is made; the
// shared system cursors of SetStandardCursor are not kept in it.
static HCURSOR g_layerCursor = nullptr;

void MoveCursorToClient(int32_t x, int32_t y, bool haveX, bool haveY) {
  // The script has set the engine's cursor: the next sample reads the real one.
  ResampleInputNextPass();
  if (!g_MainWindow) return;
  POINT current;
  if (!GetCursorPos(&current)) return;
  // Both coordinates are converted, but an axis that was not given keeps its present screen
  // position. With the client origin at (100, 50) and the cursor at (300, 400), x = 10 with only
  // haveX set moves it to (110, 400).
  POINT p = {x, y};
  ClientToScreen(g_MainWindow, &p);
  SetCursorPos(haveX ? p.x : current.x, haveY ? p.y : current.y);
}

static void UseCursor(HCURSOR cursor) {
  // The default handling of WM_SETCURSOR puts the class cursor back when the mouse moves, so
  // SetCursor alone would not last. SetCursor below makes the change show at once.
  if (g_MainWindow) SetClassLongPtrA(g_MainWindow, GCLP_HCURSOR, (LONG_PTR)cursor);
  SetCursor(cursor);
}

void SetStandardCursor(int64_t shape) {
  static const LPCSTR kShapes[] = {IDC_ARROW,    IDC_IBEAM,    IDC_WAIT,   IDC_CROSS,  IDC_UPARROW,
                                   IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL,
                                   IDC_NO,       IDC_HAND,     IDC_APPSTARTING, IDC_HELP};
  // The range is tested on the full 64-bit value before it is used as an index. Shape 11 gives the
  // hand; 0, negative values and 14 or more give the arrow.
  LPCSTR id = (shape >= 1 && shape <= 13) ? kShapes[shape] : IDC_ARROW;
  UseCursor(LoadCursorA(nullptr, id));
}

HCURSOR MakeCursorFromLayer(HWND, ObjectNode* layer, int32_t width, int32_t height, int32_t hotspotX,
                            int32_t hotspotY) {
  const LayerImage* image = LayerOf(layer);
  if (!image || image->width != width || image->height != height) {
    char text[256];
    FormatSjis(text, sizeof text, "CURSOR ERR.\r\nレイヤサイズが %dx%d ではありません。", (int)width, (int)height);
    KzMessageBox(nullptr, text, nullptr, 0);
    return nullptr;
  }
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!colour || !bits) {
    KzMessageBox(nullptr, "CURSOR CreateDIBSection エラー", nullptr, 0);
    return nullptr;
  }
  // The pixels must be in place before CreateIconIndirect, which copies the bitmap.
  CopyLayerCursorPixels(layer, width, height, (uint32_t*)bits);
  // A zeroed mask: the colour image's alpha shapes the cursor, and no stray
  // bits from uninitialised memory show through.
  size_t maskBytes = (size_t)((width + 15) / 16 * 2) * (size_t)height;
  // CreateBitmap expects rows padded to 16 bits: a width of 32 gives (32 + 15) / 16 * 2 = 4 bytes
  // a row, so 128 bytes for 32 rows. At least one byte is requested, because calloc may return
  // null for zero bytes and that would look like a failure.
  void* zeros = calloc(1, maskBytes ? maskBytes : 1);
  HBITMAP mask = zeros ? CreateBitmap(width, height, 1, 1, zeros) : nullptr;
  free(zeros);
  ICONINFO icon = {};
  // FALSE makes it a cursor, so the hotspot counts; for an icon the system ignores it and uses the
  // centre.
  icon.fIcon = FALSE;
  icon.xHotspot = (DWORD)hotspotX;
  icon.yHotspot = (DWORD)hotspotY;
  icon.hbmMask = mask;
  icon.hbmColor = colour;
  HCURSOR cursor = mask ? (HCURSOR)CreateIconIndirect(&icon) : nullptr;
  // The cursor holds its own copies of both bitmaps, so they are deleted whether or not it could
  // be made.
  if (mask) DeleteObject(mask);
  DeleteObject(colour);
  if (!cursor) {
    KzMessageBox(nullptr, "CURSOR CreateIconIndirect エラー", nullptr, 0);
    return nullptr;
  }
  return cursor;
}

int SetCursorFromLayer(ObjectNode* layer, int32_t hotspotX, int32_t hotspotY) {
  // The size a cursor has on this system.
  int32_t w = GetSystemMetrics(SM_CXCURSOR), h = GetSystemMetrics(SM_CYCURSOR);
  if (g_layerCursor) {
    DestroyCursor(g_layerCursor);
    g_layerCursor = nullptr;
  }
  HCURSOR cursor = MakeCursorFromLayer(g_MainWindow, layer, w, h, hotspotX, hotspotY);
  if (!cursor) return -1;
  g_layerCursor = cursor;
  UseCursor(cursor);
  return 0;
}

PresentationGeometry Window0PresentationGeometry() {
  PresentationGeometry g = {0, 0, g_ScreenGeometry.presentationWidth, g_ScreenGeometry.presentationHeight, 0, 0};
  MainPresentationOffset(&g.offsetX, &g.offsetY);
  // The logical size is taken from the record only when window 0 has one; the presentation size
  // and offset do not depend on it.
  if (g_EngineWindows[0]) {
    g.logicalW = g_EngineWindows[0]->width;
    g.logicalH = g_EngineWindows[0]->height;
  }
  return g;
}

// ShowCursor keeps a counter instead of a switch: the cursor is visible while the count is zero or
// more, so two hides need two shows.
void ShowSystemCursor(bool show) { ShowCursor(show ? TRUE : FALSE); }
