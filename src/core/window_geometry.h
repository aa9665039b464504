// Size arithmetic of the engine windows: screen-size limits, buffer sizes in
// 64 bits, the presentation size, and the aspect-keeping resizes of the main
// window. Pure functions, shared by start-up and the window procedure.
#pragma once
#include <cstdint>

constexpr int32_t kMaxScreenSide = 8192;

// True when both sides are 1..8192.
bool ScreenSizeValid(int64_t width, int64_t height);
// Bytes of a 32-bit frame or presentation buffer: 4 × w × (h + 1) + 4.
int64_t FrameBufferBytes(int64_t width, int64_t height);

// The presentation size at start-up: the configured size, or half the
// desktop size when the configured size does not fit the desktop.
void ComputePresentationSize(int32_t configW, int32_t configH, int32_t desktopW, int32_t desktopH, int32_t* outW,
                             int32_t* outH);

// Aspect of the logical screen (1.0 for a non-positive height).
double LogicalAspect(int32_t logicalW, int32_t logicalH);

// WM_SIZE fitting of window 0: the client size the window is resized to,
// from its current client size (clamped to the desktop). Returns false when
// nothing is to change (a non-positive size, e.g. while minimised).
bool FitClientToAspect(int32_t logicalW, int32_t logicalH, int32_t clientW, int32_t clientH, int32_t desktopW,
                       int32_t desktopH, int32_t* outW, int32_t* outH);

// WM_SIZING: adjusts the dragged rectangle (frame excluded sizes frameW/H)
// so that its client area keeps the aspect. edge is the WMSZ_ value (1 left,
// 2 right, 3 top, 4 top-left, 5 top-right, 6 bottom, 7 bottom-left,
// 8 bottom-right).
struct SizingRect {
  int32_t left, top, right, bottom;
};
void KeepAspectWhileSizing(double aspect, int edge, int32_t frameW, int32_t frameH, SizingRect* r);
