/*
 * Turns the state of a window and its frame into the description of one blit, without drawing
 * anything. Drawn rectangles are gathered with AddPresentArea, or a client rectangle is converted
 * by ClientToFrameArea, and such an area is what PlanPresentation clips and routes. Rectangles
 * here include their last row and column.
 */
#include "scene/presentation.h"
#include <algorithm>

static int32_t Narrow(int64_t v) {
  // Stopping at half the 32-bit range leaves room to add a frame coordinate below 2^30 without
  // overflow.
  return (int32_t)std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2);
}

PresentPlan PlanPresentation(const PresentInput& in) {
  PresentPlan p = {};
  const int32_t w = in.frameWidth, h = in.frameHeight;
  if (in.stop || w <= 0 || h <= 0 || in.displayWidth <= 0 || in.displayHeight <= 0) return p;
  // Only what lies inside the frame can be shown; GDI must never read
  // outside the bitmap.
  DirtyRect d = in.area;
  d.x0 = std::max<int64_t>(d.x0, 0);
  d.y0 = std::max<int64_t>(d.y0, 0);
  d.x1 = std::min<int64_t>(d.x1, (int64_t)w - 1);
  d.y1 = std::min<int64_t>(d.y1, (int64_t)h - 1);
  if (d.x1 < d.x0 || d.y1 < d.y0) return p;
  const int32_t x0 = (int32_t)d.x0, y0 = (int32_t)d.y0, y1 = (int32_t)d.y1;
  const int32_t dw = (int32_t)(d.x1 - d.x0 + 1), dh = (int32_t)(d.y1 - d.y0 + 1);
  const int32_t sw = in.displayWidth, sh = in.displayHeight;

  // Source and DIB take the display size, not the frame size, because the blit reads the screen
  // buffer after scaling.
  auto scaled = [&](int32_t x, int32_t y, PresentScaler scaler) {
    p.route = kPresentScaled;
    p.scaler = scaler;
    p.dstX = x;
    p.dstY = y;
    p.dstWidth = p.srcWidth = p.dibWidth = sw;
    p.dstHeight = p.srcHeight = p.dibHeight = sh;
    p.srcX = p.srcY = 0;
  };

  if (in.window0 && (in.fullScreen || in.maximised)) {
    const int32_t ox = (in.screenWidth - sw) / 2, oy = (in.screenHeight - sh) / 2;
    // A maximised window that is not full screen takes this branch whatever scalingMode says, so
    // the GDI stretch is left to full screen with scalingMode 0.
    if ((in.smoothScaling && in.scalingMode != 0) || (in.maximised && !in.fullScreen)) {
      scaled(ox, oy, in.sseScaling ? kScaleSmoothThreadedB : kScaleSmoothB);
    } else if (in.scalingMode != 0) {
      scaled(ox, oy, kScaleNearestThreaded);
    } else {
      p.route = kPresentGdiStretch;
      p.dstX = ox;
      p.dstY = oy;
      p.dstWidth = sw;
      p.dstHeight = sh;
      p.srcWidth = p.dibWidth = w;
      p.srcHeight = p.dibHeight = h;
    }
    return p;
  }

  const int32_t fx = Narrow(in.frameX), fy = Narrow(in.frameY);
  if (w == sw && h == sh) {
    p.route = kPresentPartial;
    p.dibWidth = w;
    p.dibHeight = h;
    p.dstX = fx + x0;
    p.dstY = fy + y0;
    p.dstWidth = p.srcWidth = dw;
    p.dstHeight = p.srcHeight = dh;
    p.srcX = x0;
    // Source rows count from the bottom: with h = 480 and rows 100 to 199 changed, srcY is 280.
    p.srcY = h - 1 - y1;
    // A rectangle on the left edge that reaches the bottom row is copied
    // with its columns' whole height.
    if (p.dstX == 0 && p.dstY > 0 && p.dstY + dh >= h) {
      p.dstY = fy;
      p.dstHeight = p.srcHeight = h;
      p.srcY = 0;
    }
    return p;
  }
  // The order decides: threadedFrames is looked at before sseScaling, and neither matters when
  // smoothing is off.
  PresentScaler scaler = !in.smoothScaling   ? kScaleNearestThreaded
                         : in.threadedFrames ? kScaleSmooth
                         : in.sseScaling     ? kScaleSmoothThreadedB
                                             : kScaleSmoothB;
  scaled(fx, fy, scaler);
  return p;
}

void AddPresentArea(DirtyRect* present, const DirtyRect& drawn) {
  if (IsEmptyDirtyRect(drawn)) return;
  // An empty rectangle is replaced, not merged, so its coordinates cannot stretch the box.
  if (IsEmptyDirtyRect(*present)) {
    *present = drawn;
    return;
  }
  present->x0 = std::min(present->x0, drawn.x0);
  present->y0 = std::min(present->y0, drawn.y0);
  present->x1 = std::max(present->x1, drawn.x1);
  present->y1 = std::max(present->y1, drawn.y1);
}

DirtyRect ClientToFrameArea(int32_t left, int32_t top, int32_t right, int32_t bottom, int64_t originX,
                            int64_t originY) {
  if (right <= left || bottom <= top) return EmptyDirtyRect();
  // The exclusive edges become inclusive: left 10 and right 20 with originX 4 give 6 to 15. The
  // result may lie outside the frame; PlanPresentation clips it.
  return DirtyRect{left - originX, top - originY, right - 1 - originX, bottom - 1 - originY};
}
