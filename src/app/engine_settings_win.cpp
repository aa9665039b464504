#include "app/engine_settings_win.h"
#include "app/full_screen_win.h"
#include "app/window_proc_win.h"
#include "core/engine_settings.h"
#include "app/engine_windows_win.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "core/window_events.h"
#include "scene/dirty_regions.h"
#include "scene/layer_image.h"
#include <cstdint>

void RepaintScreenGdi(EngineWindow* r) {
  if (!r || !r->hwnd) return;
  HDC dc = GetDC(r->hwnd);
  if (!dc) return;
  static const uint32_t black[2] = {0, 0};
  r->bitmapInfo.bmiHeader.biWidth = 1;
  r->bitmapInfo.bmiHeader.biHeight = 1;
  int32_t w = r->index == 0 ? g_ScreenGeometry.clientWidth : r->width, h = r->index == 0 ? g_ScreenGeometry.clientHeight : r->height;
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, 0, 0, w, h, 0, 0, 1, 1, black, &r->bitmapInfo, DIB_RGB_COLORS, SRCCOPY);
  ReleaseDC(r->hwnd, dc);
}

bool Window0Active() { return g_EngineWindows[0] && g_EngineWindows[0]->active; }

void SetLogicalScreenSize(int32_t w, int32_t h) {
  EngineWindow* r = g_EngineWindows[0];
  if (!r) return;
  SetWindowLogicalSize(r, w, h);
  // The frames are composited at the logical size: the frame buffer follows
  // it, or the compositor would write a frame of the new size into the old.
  AllocWindowScreen(0, w, h);
  if (g_FullScreen || g_Maximised) {
    // The client area keeps its size; the picture is placed in it anew as
    // the scaling mode (maximised: fitted) says for the new logical size.
    RECT cr;
    if (r->hwnd && GetClientRect(r->hwnd, &cr) && cr.right > 0 && cr.bottom > 0) {
      g_ScreenGeometry.clientWidth = cr.right;
      g_ScreenGeometry.clientHeight = cr.bottom;
    }
    ResizeScreenBuffer(w, h, g_ScreenGeometry.clientWidth, g_ScreenGeometry.clientHeight);
    RepaintScreenGdi(r);
  } else {
    g_ScreenGeometry.clientWidth = g_ScreenGeometry.presentationWidth = w;
    g_ScreenGeometry.clientHeight = g_ScreenGeometry.presentationHeight = h;
    AllocPresentationBuffer(w, h);
    // The window's client area takes the new size as well; the size
    // handler keeps it there.
    if (r->hwnd) {
      int32_t fw, fh;
      GetFrameSizeForStyle(r->hwnd, &fw, &fh);
      SetWindowPos(r->hwnd, nullptr, 0, 0, w + fw, h + fh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (g_GpuDrawing) g_ForceDeviceReset = 1;
  // The new frame buffer holds nothing yet: the next frame composes the
  // whole screen again instead of waiting for the scene to change.
  if (LayerImage* root = LayerOf(r->rootLayer)) {
    DirtyRect whole = {0, 0, (int64_t)root->width - 1, (int64_t)root->height - 1};
    AddDirtyRect(r->rootLayer, &whole);
  }
}
