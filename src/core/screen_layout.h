// Pure arithmetic of the main window's picture and of full screen: the
// presentation size and layout kind by the scaling mode, the centring
// offset of the picture in the client area, the display-mode choice over a
// list of modes, and the row runs a window shape is made of. No Win32 here:
// the window code feeds in what the system answered.
#pragma once
#include <cstdint>

// How the picture fills the client area.
enum LayoutKind : uint8_t {
  kLayoutUnscaled = 0,
  kLayoutFitWidth = 1,
  kLayoutFitHeight = 2,
  kLayoutStretched = 3,
};

struct ScreenLayout {
  int32_t width, height;  // the presentation size
  uint8_t kind;
};

// The presentation size of a logical screen lw x lh shown in a client area
// cw x ch. scalingMode: 1 fit inside keeping the aspect, 2 fill keeping the
// aspect, 3 stretch, 0 unscaled; windowed-and-maximised fits like mode 1.
// A division by a zero logical side keeps that side of previous. Outside
// mode 2, a picture larger than the desktop becomes half the desktop.
ScreenLayout ComputeScreenLayout(uint8_t scalingMode, bool windowedMaximised, int32_t lw, int32_t lh, int32_t cw,
                                 int32_t ch, int32_t desktopW, int32_t desktopH, ScreenLayout previous);

// Where a picture of pw x ph sits centred in a client area of cw x ch.
void CentringOffset(int32_t cw, int32_t ch, int32_t pw, int32_t ph, int32_t* ox, int32_t* oy);

struct DisplayModeEntry {
  int32_t width, height, depth;
};

// The full-screen mode search: the smallest mode of the desktop's aspect
// (width x 1000 / height, integer) that holds the logical screen at the
// given depth. The index into modes, or -1 when none qualifies.
int ChooseFullScreenMode(const DisplayModeEntry* modes, int count, int32_t desktopW, int32_t desktopH, int32_t lw,
                         int32_t lh, int32_t depth);
// The first mode of exactly w x h at depth; -1 when there is none.
int FindExactDisplayMode(const DisplayModeEntry* modes, int count, int32_t w, int32_t h, int32_t depth);

// A window shape is the union of runs of non-black pixels, row by row.
struct ShapeRun {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};
// The runs of a shape, grown as the image needs (malloc'd; FreeShapeRuns).
struct ShapeRunList {
  ShapeRun* runs;
  int64_t count, capacity;
};
// Walks a top-down 32-bit image (0xFF000000 is black once the alpha byte is
// forced to 255; any pixel whose colour bytes are all 0 counts as black).
// A row whose runs are those of the row above extends them downwards, so
// that a rectangle of any height is one run. Returns the count of runs in
// out; -1 when their memory cannot be had.
int64_t BuildShapeRuns(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, ShapeRunList* out);
void FreeShapeRuns(ShapeRunList* list);
