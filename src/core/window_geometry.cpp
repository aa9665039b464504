/*
 * Works out window and buffer sizes from plain numbers, without window calls or stored state.
 * FitClientToAspect corrects a finished size, KeepAspectWhileSizing a rectangle still being
 * dragged, and both round to the nearest pixel by adding 0.5.
 */
#include "core/window_geometry.h"

bool ScreenSizeValid(int64_t width, int64_t height) {
  return width >= 1 && width <= kMaxScreenSide && height >= 1 && height <= kMaxScreenSide;
}

int64_t FrameBufferBytes(int64_t width, int64_t height) { return 4 * width * (height + 1) + 4; }

void ComputePresentationSize(int32_t configW, int32_t configH, int32_t desktopW, int32_t desktopH, int32_t* outW,
                             int32_t* outH) {
  // One side too large halves both from the desktop: 1280 x 1100 on 1920 x 1080 gives 960 x 540.
  if (configW > desktopW || configH > desktopH) {
    *outW = desktopW / 2;
    *outH = desktopH / 2;
  } else {
    *outW = configW;
    *outH = configH;
  }
}

double LogicalAspect(int32_t logicalW, int32_t logicalH) {
  return logicalH > 0 ? (double)logicalW / (double)logicalH : 1.0;
}

bool FitClientToAspect(int32_t logicalW, int32_t logicalH, int32_t clientW, int32_t clientH, int32_t desktopW,
                       int32_t desktopH, int32_t* outW, int32_t* outH) {
  if (clientW <= 0 || clientH <= 0) return false;
  double aspect = LogicalAspect(logicalW, logicalH);
  if (desktopW > 0 && clientW > desktopW) clientW = desktopW;
  if (desktopH > 0 && clientH > desktopH) clientH = desktopH;
  // The side that is too long shrinks, so the result stays inside the clamped size: 1000 x 600 at
  // 4:3 becomes 800 x 600.
  if ((double)clientW / (double)clientH <= aspect)
    clientH = (int32_t)(clientW / aspect + 0.5);
  else
    clientW = (int32_t)(clientH * aspect + 0.5);
  // Rounding can bring a very thin client to 0; the outputs are then left untouched.
  if (clientW <= 0 || clientH <= 0) return false;
  *outW = clientW;
  *outH = clientH;
  return true;
}

void KeepAspectWhileSizing(double aspect, int edge, int32_t frameW, int32_t frameH, SizingRect* r) {
  int32_t cw = r->right - r->left - frameW;
  int32_t ch = r->bottom - r->top - frameH;
  // dw is the width change the current height asks for, dh the height change the current width
  // asks for; at most one is applied.
  int32_t dw = (int32_t)(ch * aspect + 0.5) - cw;
  int32_t dh = (int32_t)(cw / aspect + 0.5) - ch;
  switch (edge) {
    case 1: case 2: r->bottom += dh; break;
    case 3: case 6: r->right += dw; break;
    // A corner extends the side that falls short, moving the dragged edge. Aspect 2 with a 300 x
    // 200 client gives dw = 100, so left moves out to 400 x 200.
    case 4: if (dw < 1) r->top -= dh; else r->left -= dw; break;
    case 5: if (dw < 1) r->top -= dh; else r->right += dw; break;
    case 7: if (dw < 1) r->bottom += dh; else r->left -= dw; break;
    case 8: if (dw < 1) r->bottom += dh; else r->right += dw; break;
    default: break;
  }
}
