/*
 * Brings each window's root layer image to the screen in two stages. A request folds the layer's
 * dirty area into the window's present rectangle and invalidates the client area that rectangle
 * maps to; the paint then adds the exposed part, plans again and copies or scales the pixels. Both
 * stages take their route from PlanPresentation, and areas pile up in the rectangle until
 * PresentWindow empties it. Window 0 scales into the shared presentation buffer, the others into
 * buffers kept here.
 */
#include "scene/presentation_win.h"
#include <cstdlib>
#include "core/engine_globals.h"
#include "scene/engine_window_win.h"
#include "core/frame_pacing.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "core/user_settings.h"
#include "core/window_geometry.h"
#include "core/window_events.h"
#include "scene/layer_image.h"
#include "scene/drawing_seams.h"
#include "scene/presentation.h"
#include "scene/scalers.h"
#include "scene/span_kernels.h"

namespace {

// Screen buffers of the sub windows, whose frames are scaled to their own
// client size (window 0 uses the presentation buffer).
struct SubScreen {
  uint32_t* pixels;
  int32_t width, height;
};
SubScreen g_subScreens[kEngineWindowCount];

// Null covers each blank state in one test; a non-null result also promises that the layer has
// pixels.
LayerImage* ShownFrame(EngineWindow* r) {
  if (!r || !r->shown || !r->frameBuffer) return nullptr;
  LayerImage* root = LayerOf(r->rootLayer);
  return root && root->visible && root->pixels ? root : nullptr;
}

bool SseScaling() { return g_UserSettings.sseAllowed && g_CpuFeatures.sse; }

PresentInput InputFor(EngineWindow* r, const LayerImage* f, const DirtyRect& area) {
  PresentInput in = {};
  in.frameWidth = f->width;
  in.frameHeight = f->height;
  in.frameX = f->x;
  in.frameY = f->y;
  in.area = area;
  in.window0 = r->index == 0;
  // Sub windows are shown at their own size.
  in.displayWidth = in.window0 ? g_ScreenGeometry.presentationWidth : r->width;
  in.displayHeight = in.window0 ? g_ScreenGeometry.presentationHeight : r->height;
  // Without a window, or when the call fails, the screen size stays 0 by 0 from the initialiser. A
  // client rectangle starts at 0,0, so right and bottom are its width and height.
  RECT client;
  if (r->hwnd && GetClientRect(r->hwnd, &client)) {
    in.screenWidth = client.right;
    in.screenHeight = client.bottom;
  }
  in.fullScreen = in.window0 && g_FullScreen;
  in.maximised = in.window0 && g_Maximised;
  in.scalingMode = g_UserSettings.scalingMode;
  in.smoothScaling = g_UserSettings.smoothScaling;
  in.threadedFrames = g_ThreadedMode;
  in.sseScaling = SseScaling();
  in.stop = g_StopFlag;
  return in;
}

// The corners are inclusive: a 640 by 480 frame gives 0, 0, 639, 479.
DirtyRect WholeFrame(const LayerImage* f) { return DirtyRect{0, 0, (int64_t)f->width - 1, (int64_t)f->height - 1}; }

uint32_t* ScreenBuffer(int32_t index, int32_t width, int32_t height) {
  if (index == 0) return (uint32_t*)g_PresentationBuffer;
  // The slot owns its buffer and reuses it while the size stays the same, so the caller must not
  // free it. Old pixels are lost on a size change.
  SubScreen& s = g_subScreens[index];
  if (s.pixels && s.width == width && s.height == height) return s.pixels;
  std::free(s.pixels);
  // Clearing the slot before the size check leaves no dangling pointer behind, and a failed
  // allocation is tried again on the next call.
  s = SubScreen{};
  if (!ScreenSizeValid(width, height)) return nullptr;
  s.pixels = (uint32_t*)std::calloc(1, (size_t)FrameBufferBytes(width, height));
  if (s.pixels) {
    s.width = width;
    s.height = height;
  }
  return s.pixels;
}

void Scale(const PresentPlan& p, uint32_t* dst, const LayerImage* f) {
  const int32_t w = f->width, h = f->height, dw = p.dibWidth, dh = p.dibHeight;
  const uint32_t* src = f->pixels;
  switch (p.scaler) {
    case kScaleNearestThreaded:
      StretchImageThreaded(dst, src, 0, 0, w - 1, h - 1, 0, 0, w, h, dw, dh);
      break;
    case kScaleSmooth:
      // Sizes are in 1/100 pixel and the source end is the last pixel, not the edge behind it.
      // Going from 640 to 1280 columns the span is 63900 and the divisor 127900, so column 1279
      // lands exactly on source column 639.
      StretchImage(dst, src, 0, 0, 100 * w - 100, 100 * h - 100, 0, 0, w, h, 100 * dw, 100 * dh);
      break;
    case kScaleSmoothB:
      StretchImageB(dst, src, 0, 0, 100 * w - 100, 100 * h - 100, 0, 0, w, h, 100 * dw, 100 * dh);
      break;
    case kScaleSmoothThreadedB:
      StretchImageThreadedB(dst, src, 0, 0, 100 * w - 100, 100 * h - 100, 0, 0, w, h, 100 * dw, 100 * dh);
      break;
    case kScaleNone:
      break;
  }
}

void Blit(EngineWindow* r, HDC dc, const PresentPlan& p, const void* bits) {
  g_PresentedPixels += (uint64_t)p.dstWidth * (uint64_t)p.dstHeight;
  // The bits must be laid out with these dimensions. Both fields are set on each call because
  // PaintBlack leaves them at 1 by 1.
  r->bitmapInfo.bmiHeader.biWidth = p.dibWidth;
  r->bitmapInfo.bmiHeader.biHeight = -p.dibHeight;  // top-down
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, p.dstX, p.dstY, p.dstWidth, p.dstHeight, p.srcX, p.srcY, p.srcWidth, p.srcHeight, bits,
                &r->bitmapInfo, DIB_RGB_COLORS, SRCCOPY);
}

void PaintBlack(EngineWindow* r) {
  HDC dc = GetDC(r->hwnd);
  if (!dc) return;
  static const uint32_t black[2] = {0, 0};
  r->bitmapInfo.bmiHeader.biWidth = 1;
  r->bitmapInfo.bmiHeader.biHeight = 1;
  int32_t w = r->index == 0 ? g_ScreenGeometry.clientWidth : r->width, h = r->index == 0 ? g_ScreenGeometry.clientHeight : r->height;
  SetStretchBltMode(dc, COLORONCOLOR);
  // Stretches a single black pixel over the client area. The width is rounded down to a multiple
  // of 4 and 4 is added, so 801 gives 804 and the right edge is still covered.
  StretchDIBits(dc, 0, 0, (w & ~3) + 4, h, 0, 0, 1, 1, black, &r->bitmapInfo, DIB_RGB_COLORS, SRCCOPY);
  ReleaseDC(r->hwnd, dc);
}

}  // namespace

int8_t RequestWindowPaint(EngineWindow* r) {
  if (!r) return (int8_t)g_StopFlag;
  LayerImage* f = ShownFrame(r);
  // A blank window drops its pending area and is painted here directly, without waiting for a
  // paint message.
  if (!f) {
    r->needsPresent = 0;
    r->presentRect = EmptyDirtyRect();
    if (r->hwnd) PaintBlack(r);
    return (int8_t)g_StopFlag;
  }
  if (!f->needsRedraw) return (int8_t)g_StopFlag;
  r->needsPresent = 1;
  // The area joins before the plan is made, so the invalidated part also covers earlier requests
  // that have not been painted yet.
  AddPresentArea(&r->presentRect, f->drawRect);
  if (!r->hwnd) return (int8_t)g_StopFlag;
  // Only the part of the client area that will change is invalidated: the
  // paint shows whatever the system adds to it (an exposed part) as well.
  PresentPlan p = PlanPresentation(InputFor(r, f, r->presentRect));
  if (p.route == kPresentPartial) {
    RECT area = {p.dstX, p.dstY, p.dstX + p.dstWidth, p.dstY + p.dstHeight};
    InvalidateRect(r->hwnd, &area, FALSE);
  } else if (p.route != kPresentNothing) {
    InvalidateRect(r->hwnd, nullptr, FALSE);
  }
  return (int8_t)g_StopFlag;
}

void PresentWindow(EngineWindow* r, LayerImage* f, HDC dc) {
  if (!r || !f || !dc || !f->pixels) return;
  PresentPlan p = PlanPresentation(InputFor(r, f, r->presentRect));
  if (p.route == kPresentScaled) {
    uint32_t* screen = ScreenBuffer(r->index, p.dibWidth, p.dibHeight);
    if (screen) {
      Scale(p, screen, f);
      Blit(r, dc, p, screen);
    }
  } else if (p.route != kPresentNothing) {
    Blit(r, dc, p, f->pixels);
  }
  // Emptied only after the plan and the copy, since the plan reads this rectangle.
  r->presentRect = EmptyDirtyRect();
  r->needsPresent = 0;
}

void PaintWindow(EngineWindow* r, HWND w) {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint run even when there is no frame to show: BeginPaint validates the
  // update region, and without it the system would keep sending WM_PAINT.
  HDC dc = BeginPaint(w, &ps);
  LayerImage* f = ShownFrame(r);
  if (dc && f) {
    const RECT& a = ps.rcPaint;
    if (a.right > a.left && a.bottom > a.top) {
      // On the 1:1 route the repainted part maps into the frame; every
      // other route shows the whole frame anyway.
      if (PlanPresentation(InputFor(r, f, WholeFrame(f))).route == kPresentPartial)
        AddPresentArea(&r->presentRect, ClientToFrameArea(a.left, a.top, a.right, a.bottom, f->x, f->y));
      else
        AddPresentArea(&r->presentRect, WholeFrame(f));
    }
    // Runs for an empty paint rectangle too, because earlier requests may still wait in the
    // present rectangle.
    PresentWindow(r, f, dc);
  }
  EndPaint(w, &ps);
}

void PresentWholeWindow(EngineWindow* r) {
  LayerImage* f = ShownFrame(r);
  if (!f || !r->hwnd) return;
  // Must come before RedrawWindow, whose RDW_UPDATENOW has the paint handled before the call
  // returns.
  AddPresentArea(&r->presentRect, WholeFrame(f));
  RedrawWindow(r->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}
