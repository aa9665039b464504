// Window presentation, the part without a window: which route a present
// takes (a partial copy of the changed rectangle, a software scaling of the
// whole frame into the screen buffer, or a GDI stretch), with which scaler,
// and the source and destination rectangles of the one blit; and the
// present rectangle each window keeps between the frame that drew and the
// paint that shows it.
#pragma once
#include <cstdint>
#include "core/dirty_rect.h"

enum PresentRoute : uint8_t {
  kPresentNothing = 0,
  kPresentPartial,     // the changed rectangle of the frame, 1:1
  kPresentScaled,      // the frame scaled into the screen buffer, which is blitted
  kPresentGdiStretch,  // the whole frame, stretched by GDI
};

enum PresentScaler : uint8_t {
  kScaleNone = 0,
  kScaleNearestThreaded,  // StretchImageThreaded
  kScaleSmooth,           // StretchImage
  kScaleSmoothB,          // StretchImageB
  kScaleSmoothThreadedB,  // StretchImageThreadedB
};

struct PresentInput {
  int32_t frameWidth, frameHeight;
  int64_t frameX, frameY;  // the root layer's position
  DirtyRect area;          // what is to be shown, in frame coordinates
  int32_t displayWidth, displayHeight;
  int32_t screenWidth, screenHeight;  // full screen or maximised: the client size
  uint8_t window0;
  uint8_t fullScreen, maximised;
  uint8_t scalingMode;     // 0: GDI stretches
  uint8_t smoothScaling;
  uint8_t threadedFrames;
  uint8_t sseScaling;      // SSE present and allowed
  uint8_t stop;
};

// One blit: destination (dstX, dstY, dstWidth, dstHeight) from the source
// rectangle (srcX, srcY, srcWidth, srcHeight) of a top-down DIB of
// dibWidth x dibHeight, the source y counted from the bottom as GDI does for
// top-down bitmaps. A scaled route first scales the frame to the display
// size into the screen buffer (the DIB then).
struct PresentPlan {
  PresentRoute route;
  PresentScaler scaler;
  int32_t dstX, dstY, dstWidth, dstHeight;
  int32_t srcX, srcY, srcWidth, srcHeight;
  int32_t dibWidth, dibHeight;
};

PresentPlan PlanPresentation(const PresentInput& in);

// The present rectangle grows by a drawn rectangle (bounding box); an empty
// rectangle adds nothing.
void AddPresentArea(DirtyRect* present, const DirtyRect& drawn);
// The frame rectangle that a client rectangle (left, top, right, bottom,
// right and bottom exclusive) shows on the 1:1 route with the frame at
// (originX, originY) of the client area.
DirtyRect ClientToFrameArea(int32_t left, int32_t top, int32_t right, int32_t bottom, int64_t originX,
                            int64_t originY);
