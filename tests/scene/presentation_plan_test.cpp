// Which route a present takes and the rectangles of its one blit.
#include <gtest/gtest.h>
#include "scene/presentation.h"

namespace {

// Gives the plain starting case, a window whose display has the frame's size, with software
// scaling, smoothing and SSE switched on and the remaining fields zero. Tests change single fields
// from there, and ExpectPlan compares the plan with a Blit written out by hand. Nothing is drawn,
// since PlanPresentation only turns inputs into a route, a scaler and rectangles. Areas come in
// with inclusive edges, while the plan's rectangles use widths and heights, so 10 to 29 becomes 10
// with width 20.
PresentInput Windowed(int32_t w, int32_t h, DirtyRect area) {
  PresentInput in = {};
  in.frameWidth = in.displayWidth = w;
  in.frameHeight = in.displayHeight = h;
  in.area = area;
  in.window0 = 1;
  in.scalingMode = 1;
  in.smoothScaling = 1;
  in.sseScaling = 1;
  return in;
}

// dst and src hold x, y, width and height in that order; dib holds the width and height of the
// bitmap that is copied from.
struct Blit {
  PresentRoute route;
  PresentScaler scaler;
  int32_t dst[4], src[4], dib[2];
};

void ExpectPlan(const PresentInput& in, const Blit& want, const char* what) {
  PresentPlan p = PlanPresentation(in);
  EXPECT_EQ(p.route, want.route) << what;
  // With nothing to present the remaining fields carry no result, so they are not compared.
  if (p.route == kPresentNothing || want.route == kPresentNothing) return;
  EXPECT_EQ(p.scaler, want.scaler) << what;
  int32_t dst[4] = {p.dstX, p.dstY, p.dstWidth, p.dstHeight}, src[4] = {p.srcX, p.srcY, p.srcWidth, p.srcHeight};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dst[i], want.dst[i]) << what << " dst " << i;
    EXPECT_EQ(src[i], want.src[i]) << what << " src " << i;
  }
  EXPECT_EQ(p.dibWidth, want.dib[0]) << what;
  EXPECT_EQ(p.dibHeight, want.dib[1]) << what;
}

TEST(PresentationPlan, NothingIsShownWithoutAnAreaADisplayOrAfterTheStop) {
  // One input is reused, and each step undoes the previous reason before adding the next, so that
  // a single cause stands behind each refusal.
  PresentInput in = Windowed(640, 480, EmptyDirtyRect());
  EXPECT_EQ(PlanPresentation(in).route, kPresentNothing);
  in.area = DirtyRect{700, 10, 800, 20};  // wholly right of the frame
  EXPECT_EQ(PlanPresentation(in).route, kPresentNothing);
  in.area = DirtyRect{0, 0, 9, 9};
  in.stop = 1;
  EXPECT_EQ(PlanPresentation(in).route, kPresentNothing);
  in.stop = 0;
  in.displayWidth = 0;
  EXPECT_EQ(PlanPresentation(in).route, kPresentNothing);
}

// The source y is the frame height minus the row after the area. For rows 20 to 39 that is 480 -
// 40 = 440.
TEST(PresentationPlan, AFrameOfTheDisplaySizeCopiesOnlyItsArea) {
  // The source y of a top-down bitmap counts from the bottom row.
  ExpectPlan(Windowed(640, 480, DirtyRect{10, 20, 29, 39}),
             {kPresentPartial, kScaleNone, {10, 20, 20, 20}, {10, 440, 20, 20}, {640, 480}}, "inside");
  ExpectPlan(Windowed(640, 480, DirtyRect{0, 0, 639, 479}),
             {kPresentPartial, kScaleNone, {0, 0, 640, 480}, {0, 0, 640, 480}, {640, 480}}, "whole");
  ExpectPlan(Windowed(640, 480, DirtyRect{-50, -9, 9000, 9}),
             {kPresentPartial, kScaleNone, {0, 0, 640, 10}, {0, 470, 640, 10}, {640, 480}}, "clipped to the frame");
  // On the left edge and down to the bottom row: the columns' whole height.
  ExpectPlan(Windowed(640, 480, DirtyRect{0, 400, 99, 479}),
             {kPresentPartial, kScaleNone, {0, 0, 100, 480}, {0, 0, 100, 480}, {640, 480}}, "left bottom");
  // One column away from the left edge the area keeps its own 80 rows, and since it reaches the
  // bottom its source y is 0.
  ExpectPlan(Windowed(640, 480, DirtyRect{1, 400, 99, 479}),
             {kPresentPartial, kScaleNone, {1, 400, 99, 80}, {1, 0, 99, 80}, {640, 480}}, "not on the left");
  PresentInput moved = Windowed(640, 480, DirtyRect{10, 20, 29, 39});
  // The frame's offset moves the destination alone: 10 + 5 = 15 and 20 - 3 = 17, while the source
  // stays where it was.
  moved.frameX = 5;
  moved.frameY = -3;
  ExpectPlan(moved, {kPresentPartial, kScaleNone, {15, 17, 20, 20}, {10, 440, 20, 20}, {640, 480}}, "moved root");
}

// Smoothing off selects the nearest scaler. With smoothing on, threaded frames select the plain
// smooth one, and otherwise SSE decides between the two B variants.
TEST(PresentationPlan, AnotherDisplaySizeScalesTheWholeFrameWithTheScalerOfTheSettings) {
  struct Case {
    uint8_t smooth, threaded, sse;
    PresentScaler scaler;
  } cases[] = {
      {0, 0, 1, kScaleNearestThreaded},
      {1, 1, 1, kScaleSmooth},
      {1, 0, 1, kScaleSmoothThreadedB},
      {1, 0, 0, kScaleSmoothB},
  };
  for (const Case& c : cases) {
    // The area is only 2x2 pixels, yet the whole display is expected, because a scaled frame is
    // not presented in parts.
    PresentInput in = Windowed(640, 480, DirtyRect{3, 3, 4, 4});
    in.displayWidth = 1280;
    in.displayHeight = 960;
    in.smoothScaling = c.smooth;
    in.threadedFrames = c.threaded;
    in.sseScaling = c.sse;
    // The scaler has already produced 1280x960 pixels, so the bitmap has the display's size and
    // the blit itself does not stretch.
    ExpectPlan(in, {kPresentScaled, c.scaler, {0, 0, 1280, 960}, {0, 0, 1280, 960}, {1280, 960}}, "windowed");
  }
}

TEST(PresentationPlan, FullScreenAndMaximisedCentreTheDisplay) {
  PresentInput in = Windowed(640, 480, DirtyRect{3, 3, 4, 4});
  // The display is narrower than the screen, so it is centred: (1920 - 1440) / 2 = 240 from the
  // left and 0 from the top. The settings below build on each other, so their order matters.
  in.displayWidth = 1440;
  in.displayHeight = 1080;
  in.screenWidth = 1920;
  in.screenHeight = 1080;
  in.fullScreen = 1;
  ExpectPlan(in, {kPresentScaled, kScaleSmoothThreadedB, {240, 0, 1440, 1080}, {0, 0, 1440, 1080}, {1440, 1080}},
             "smooth");
  in.sseScaling = 0;
  ExpectPlan(in, {kPresentScaled, kScaleSmoothB, {240, 0, 1440, 1080}, {0, 0, 1440, 1080}, {1440, 1080}},
             "smooth without SSE");
  in.smoothScaling = 0;
  ExpectPlan(in, {kPresentScaled, kScaleNearestThreaded, {240, 0, 1440, 1080}, {0, 0, 1440, 1080}, {1440, 1080}},
             "nearest");
  // In this mode the blit does the stretching, so source and bitmap keep the frame's 640x480.
  in.scalingMode = 0;
  ExpectPlan(in, {kPresentGdiStretch, kScaleNone, {240, 0, 1440, 1080}, {0, 0, 640, 480}, {640, 480}}, "GDI");
  in.fullScreen = 0;
  // Smoothing, SSE and the scaling mode are still 0 from the steps above, yet the smooth scaler is
  // chosen.
  in.maximised = 1;
  ExpectPlan(in, {kPresentScaled, kScaleSmoothB, {240, 0, 1440, 1080}, {0, 0, 1440, 1080}, {1440, 1080}},
             "maximised always smooth");
  in.window0 = 0;  // a sub window is never in full screen
  in.displayWidth = 640;
  in.displayHeight = 480;
  // The screen size and the maximised flag are still set but no longer centre anything. The source
  // y is 480 - 5 = 475.
  ExpectPlan(in, {kPresentPartial, kScaleNone, {3, 3, 2, 2}, {3, 475, 2, 2}, {640, 480}}, "sub window");
}

TEST(PresentationPlan, PresentAreaCollectsDrawnRectanglesUntilShown) {
  DirtyRect p = EmptyDirtyRect();
  AddPresentArea(&p, EmptyDirtyRect());
  EXPECT_TRUE(IsEmptyDirtyRect(p));
  AddPresentArea(&p, DirtyRect{10, 20, 30, 40});
  // An empty area in between must leave the collected box alone; merging its -999999999 edges
  // would ruin it.
  AddPresentArea(&p, EmptyDirtyRect());
  AddPresentArea(&p, DirtyRect{5, 25, 12, 50});
  EXPECT_EQ(p.x0, 5);
  EXPECT_EQ(p.y0, 20);
  EXPECT_EQ(p.x1, 30);
  EXPECT_EQ(p.y1, 50);
  // Client rectangles exclude their right and bottom edges and the result includes them, so 30 - 4
  // - 1 = 25 and 25 + 2 - 1 = 26. A rectangle without width therefore becomes empty.
  DirtyRect f = ClientToFrameArea(10, 20, 30, 25, 4, -2);
  EXPECT_EQ(f.x0, 6);
  EXPECT_EQ(f.y0, 22);
  EXPECT_EQ(f.x1, 25);
  EXPECT_EQ(f.y1, 26);
  EXPECT_TRUE(IsEmptyDirtyRect(ClientToFrameArea(10, 20, 10, 25, 0, 0)));
}

}  // namespace
