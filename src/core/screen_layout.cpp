/*
 * Works out from plain numbers how large the picture is shown, where it sits, which display mode
 * holds it and which pixel runs make up a shape. The functions share no state. Only the run list
 * owns memory: BuildShapeRuns grows and reuses it, FreeShapeRuns releases it.
 */
#include "core/screen_layout.h"
#include <cstdlib>

// Integer division that keeps the old value when the divisor is zero.
static int32_t DivOr(int64_t num, int32_t den, int32_t keep) { return den == 0 ? keep : (int32_t)(num / den); }

ScreenLayout ComputeScreenLayout(uint8_t scalingMode, bool windowedMaximised, int32_t lw, int32_t lh, int32_t cw,
                                 int32_t ch, int32_t desktopW, int32_t desktopH, ScreenLayout previous) {
  ScreenLayout out = previous;
  // The height the width would give, compared in floating point.
  double heightForWidth = (double)lh * (double)cw / (double)(lw == 0 ? 1 : lw);
  // For 800x600 in a 1920x1080 client area the full width would need a height of 1440, so the
  // height is the limit. Mode 1 then yields 1440x1080, wholly inside, and mode 2 yields 1920x1440,
  // which covers the area.
  bool heightBound = (double)ch <= heightForWidth;
  auto fitHeight = [&] {
    out.kind = kLayoutFitHeight;
    out.width = DivOr((int64_t)lw * ch, lh, previous.width);
    out.height = ch;
  };
  auto fitWidth = [&] {
    out.kind = kLayoutFitWidth;
    out.width = cw;
    out.height = DivOr((int64_t)lh * cw, lw, previous.height);
  };
  if (scalingMode == 1 || windowedMaximised) {
    if (heightBound) fitHeight();
    else fitWidth();
  } else if (scalingMode == 2) {
    if (heightBound) fitWidth();
    else fitHeight();
  } else if (scalingMode == 3) {
    out = ScreenLayout{cw, ch, kLayoutStretched};
  } else {
    out = ScreenLayout{lw, lh, kLayoutUnscaled};
  }
  // Mode 2 is exempt because a picture that covers the client area may overshoot the desktop. The
  // kind chosen above stays even when the size is replaced.
  if (scalingMode != 2 && (out.width > desktopW || out.height > desktopH)) {
    out.width = desktopW / 2;
    out.height = desktopH / 2;
  }
  return out;
}

// The offsets go negative when the picture is larger than the client area, as mode 2 allows, so
// both sides share the overhang.
void CentringOffset(int32_t cw, int32_t ch, int32_t pw, int32_t ph, int32_t* ox, int32_t* oy) {
  *ox = (cw - pw) / 2;
  *oy = (ch - ph) / 2;
}

int ChooseFullScreenMode(const DisplayModeEntry* modes, int count, int32_t desktopW, int32_t desktopH, int32_t lw,
                         int32_t lh, int32_t depth) {
  if (desktopH <= 0) return -1;
  // Truncation decides what matches: 1920x1080 and 1280x720 both give 1777, while 1366x768 gives
  // 1778 and is passed over.
  int64_t ratio = (int64_t)desktopW * 1000 / desktopH;
  if (ratio <= 0) return -1;
  int best = -1;
  for (int i = 0; i < count; ++i) {
    const DisplayModeEntry& m = modes[i];
    if (m.height <= 0 || (int64_t)m.width * 1000 / m.height != ratio) continue;
    if (m.width < lw || m.height < lh || m.depth != depth) continue;
    if (best < 0 || (m.width < modes[best].width && m.height < modes[best].height)) best = i;
  }
  return best;
}

int FindExactDisplayMode(const DisplayModeEntry* modes, int count, int32_t w, int32_t h, int32_t depth) {
  for (int i = 0; i < count; ++i)
    if (modes[i].width == w && modes[i].height == h && modes[i].depth == depth) return i;
  return -1;
}

namespace {

bool AddShapeRun(ShapeRunList* out, const ShapeRun& run) {
  if (out->count == out->capacity) {
    int64_t capacity = out->capacity ? out->capacity * 2 : 256;
    // The result goes into runs only on success, so after a failure the list still owns its old
    // block.
    ShapeRun* grown = (ShapeRun*)std::realloc(out->runs, (size_t)capacity * sizeof(ShapeRun));
    if (!grown) return false;
    out->runs = grown;
    out->capacity = capacity;
  }
  out->runs[out->count++] = run;
  return true;
}

}  // namespace

int64_t BuildShapeRuns(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, ShapeRunList* out) {
  // Only the count is reset; runs and capacity are reused, so the list must be zeroed or come from
  // an earlier call.
  out->count = 0;
  // The runs of the row above: [above, aboveEnd) in the list.
  int64_t above = 0, aboveEnd = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = pixels + (int64_t)y * stride;
    const int64_t first = out->count;
    int32_t x = 0;
    while (x < width) {
      if ((row[x] & 0xFFFFFF) == 0) {
        ++x;
        continue;
      }
      int32_t start = x;
      while (x < width && (row[x] & 0xFFFFFF) != 0) ++x;
      if (!AddShapeRun(out, ShapeRun{start, y, x, y + 1})) return -1;
    }
    const int64_t n = out->count - first;
    bool same = n > 0 && n == aboveEnd - above;
    for (int64_t k = 0; same && k < n; ++k)
      same = out->runs[first + k].left == out->runs[above + k].left &&
             out->runs[first + k].right == out->runs[above + k].right;
    // On a match the runs above grow by one row and the new ones are dropped; above stays put for
    // the next row to compare with.
    if (same) {
      for (int64_t k = above; k < aboveEnd; ++k) out->runs[k].bottom = y + 1;
      out->count = first;
    } else {
      // A row without runs leaves an empty range here, so runs never join across a gap.
      above = first;
      aboveEnd = out->count;
    }
  }
  return out->count;
}

void FreeShapeRuns(ShapeRunList* list) {
  std::free(list->runs);
  *list = ShapeRunList{};
}
